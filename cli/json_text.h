// Text for the command's JSON output: nlohmann-json writes only valid
// UTF-8, but file names and DSC comments are bytes. Valid UTF-8 passes
// unchanged; every byte that is not part of a valid sequence becomes the
// four characters \xNN.
#pragma once

#include <nlohmann/json.hpp>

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

} // namespace cli
