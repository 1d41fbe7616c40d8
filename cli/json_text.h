// SPDX-License-Identifier: AGPL-3.0-or-later
// Text for the command's JSON output: nlohmann-json writes only valid
// UTF-8, but file names and DSC comments are bytes. Valid UTF-8 passes
// unchanged; every byte that is not part of a valid sequence becomes the
// four characters \xNN.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cli {

// The schema version of every JSON document the command writes. It grows
// when a field changes meaning or goes away; new fields leave it alone.
inline constexpr int kJsonSchemaVersion = 1;

// The text with invalid bytes escaped; escaped is set when any were.
[[nodiscard]] std::string validUtf8(std::string_view bytes, bool* escaped = nullptr);

// A file name for JSON: "file" holds validUtf8 of the name; when bytes had
// to be escaped, "fileHex" holds the name's bytes in hex so that a program
// can get the exact name back.
void putFileName(nlohmann::ordered_json& object, std::string_view name);

// Writes the document, two-space indented, and a line end to stdout.
void printJson(const nlohmann::ordered_json& document);

// Appends the value as printJson lays it out at indent spaces of
// indentation (the nesting depth times two).
void appendJson(std::string& out, const nlohmann::ordered_json& value, size_t indent);

// Appends element index of a long array, laid out as appendJson would.
using ArrayElementWriter = std::function<void(size_t index, std::string& out, size_t indent)>;

// printJson of an object whose member arrayKey is a long array that is
// written one element at a time (appendElement for 0 ... count - 1) in place
// of the member's own value: the text is that of printJson with the array
// in the document, but the whole array is never held at once.
void printJsonMakingArray(const nlohmann::ordered_json& object, std::string_view arrayKey,
                          size_t count, const ArrayElementWriter& appendElement);

} // namespace cli
