// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/json_text.h"

#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0.
size_t sequenceLength(std::string_view text) {
    // The text must hold at least one byte, since byte(0) is read before the size is looked at;
    // validUtf8 calls this inside its non-empty loop.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t code = 0;
    // C0 and C1 could begin only overlong two-byte forms, so leaving them out here spares length 2
    // a check further down. 80 to C1 and F5 to FF end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text stops here, which keeps byte(i) in the loop below
    // inside the view.
    if (text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Six payload bits join per byte: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

} // namespace

std::string validUtf8(std::string_view bytes, bool* escaped) {
    std::string out;
    out.reserve(bytes.size());
    bool any = false;
    while (!bytes.empty()) {
        const size_t length = sequenceLength(bytes);
        if (length == 0) {
            char text[8];
            // The cast keeps a byte above 7F from being sign-extended, which would print more than
            // two digits.
            std::snprintf(text, sizeof text, "\\x%02X", static_cast<uint8_t>(bytes.front()));
            out += text;
            any = true;
            // Dropping a single byte lets what follows a broken lead be read afresh: E2 41 becomes
            // \xE2 and then A.
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    if (escaped != nullptr) {
        *escaped = any;
    }
    return out;
}

void putFileName(nlohmann::ordered_json& object, std::string_view name) {
    bool escaped = false;
    object["file"] = validUtf8(name, &escaped);
    if (escaped) {
        std::string hex;
        for (const char c : name) {
            char text[4];
            std::snprintf(text, sizeof text, "%02x", static_cast<uint8_t>(c));
            hex += text;
        }
        object["fileHex"] = hex;
    }
}

namespace {

// Text is written out once this much is held.
constexpr size_t kWriteAbove = 64 * 1024;

void write(std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
}

} // namespace

// dump escapes every line end inside strings, so each LF of its text
// starts a line of the layout, which moves right by indent spaces.
void appendJson(std::string& out, const nlohmann::ordered_json& value, size_t indent) {
    // dump throws on invalid UTF-8, so byte strings must go through validUtf8 before they enter
    // the value.
    const std::string text = value.dump(2);
    size_t from = 0;
    for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', from)) {
        // The first line gets no indent because the caller has already placed it. At indent 2,
        // {"a": 1} has four spaces before "a" and two before the closing brace.
        out.append(text, from, lf + 1 - from);
        out.append(indent, ' ');
        from = lf + 1;
    }
    out.append(text, from, std::string::npos);
}

void printJsonMakingArray(const nlohmann::ordered_json& object, std::string_view arrayKey,
                          size_t count, const ArrayElementWriter& appendElement) {
    // An empty object is laid out as {} on one line, which the loop below would not produce.
    if (!object.is_object() || object.empty()) {
        printJson(object);
        return;
    }
    std::string out = "{\n";
    bool first = true;
    for (const auto& member : object.items()) {
        out += first ? "  " : ",\n  ";
        first = false;
        out += nlohmann::ordered_json(member.key()).dump();
        out += ": ";
        // The array is written where its key stands among the members, so the object must already
        // hold that key. With count 0 the member's own value is printed instead.
        if (member.key() != arrayKey || count == 0) {
            appendJson(out, member.value(), 2);
            continue;
        }
        out += "[\n";
        for (size_t i = 0; i < count; ++i) {
            out += i == 0 ? "    " : ",\n    ";
            appendElement(i, out, 4);
            // The size is tested between elements, so the buffer can exceed the limit by the
            // length of one element.
            if (out.size() > kWriteAbove) {
                write(out);
            }
        }
        out += "\n  ]";
    }
    out += "\n}\n";
    write(out);
}

void printJson(const nlohmann::ordered_json& document) {
    const std::string text = document.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace cli
