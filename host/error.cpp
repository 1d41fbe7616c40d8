// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/error.h"

#include <pdffilter/pdffilter.h>

namespace host {

namespace {

// Builds the text an Error carries and fetches what the interpreter said. A given detail replaces
// the whole text; otherwise the call, the code and the filter's words are joined, then the page
// and the interpreter's message as one line, where there are any.
std::string describe(int32_t code, const std::string& call, const std::string& said, int32_t page,
                     std::string detail) {
    if (!detail.empty()) {
        return detail;
    }
    std::string text = call + " gave " + std::to_string(code) + ": " + pdffilterResultText(code);
    if (page > 0) {
        text += " (page " + std::to_string(page) + ")";
    }
    if (const std::string line = asOneLine(said); !line.empty()) {
        text += " (the interpreter said: " + line + ")";
    }
    return text;
}

} // namespace

// The base class is initialised before the members, so describe still reads call and
// interpreterMessage whole; only afterwards are they moved into their fields.
Error::Error(int32_t code, std::string call, std::string interpreterMessage, int32_t page,
             std::string detail)
    : std::runtime_error(describe(code, call, interpreterMessage, page, std::move(detail))),
      code_(code), call_(std::move(call)), page_(page),
      interpreterMessage_(std::move(interpreterMessage)) {}

const char* Error::filterWords() const noexcept {
    return pdffilterResultText(code_);
}

void throwUnlessOk(int32_t result, const char* call) {
    if (result < 1) {
        throw Error(result, call);
    }
}

std::string lastInterpreterMessage() {
    char buffer[1024];
    if (fltLastMessage(buffer, sizeof buffer) <= 0) {
        return {};
    }
    return buffer;
}

std::string asOneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' || byte == '\r' || byte == '\t' || byte == ' ') {
            // Leading white space adds nothing and a run adds one space, so "a\r\n b" becomes "a
            // b".
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text intact.
            line += byte < 0x20 || byte == 0x7f ? '?' : c;
        }
    }
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = line.find_last_not_of(' ');
    return line.substr(start, end - start + 1);
}

} // namespace host
