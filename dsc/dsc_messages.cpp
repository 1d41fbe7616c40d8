// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc/dsc_messages.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries the parser's messages and questions to the caller's two hooks, each of which gets
// callerData first. Reports leave through sendMessage, while askQuestion brings back an answer
// that steers the parser. The table is indexed by document->section, so its order must follow the
// section numbering.
constexpr const char* kSectionNames[] = {
    "Type",     "Comments",   "pre-Preview", "Preview",   "pre-Defaults",
    "Defaults", "pre-Prolog", "Prolog",      "pre-Setup", "Setup",
    "pre-Page", "Page",       "pre-Trailer", "Trailer",   "EOF",
};

// ASCII upper case, whatever the host's locale.
int upperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The line as a message: its first 254 bytes at most.
constexpr uint32_t kMessageLineBytes = 254;

} // namespace

void sendMessage(DscDocument* document, const char* text) {
    if (document->messageHook != nullptr) {
        document->messageHook(document->callerData, text);
    }
}

int32_t askQuestion(DscDocument* document, int32_t question, const uint8_t* text, uint32_t n) {
    if (document->decisionHook == nullptr) {
        return kDscAnswerDefault;
    }
    return document->decisionHook(document->callerData, document, question,
                                  reinterpret_cast<const char*>(text), n);
}

int32_t askAboutLine(DscDocument* document, int32_t question) {
    return askQuestion(document, question, document->line, document->lineLength);
}

void reportUnknown(DscDocument* document) {
    if (document->messageHook == nullptr) {
        return;
    }
    // The longest heading fits: 11 characters, a name of up to 12, 17 more, a line number of up to
    // 11 and 4 at the end make 55.
    char heading[96];
    std::snprintf(heading, sizeof heading, "Unknown in %s section at line %d:\n  ",
                  sectionName(document->section), document->lineNumber);
    sendMessage(document, heading);
    char text[kMessageLineBytes + 1];
    const uint32_t n =
        document->lineLength < kMessageLineBytes ? document->lineLength : kMessageLineBytes;
    // memcpy needs valid pointers even for a count of zero, so an empty line skips it.
    if (n > 0) {
        std::memcpy(text, document->line, n);
    }
    // A line of 300 bytes is cut to 254, and the terminator then takes the last element,
    // text[254].
    text[n] = '\0';
    sendMessage(document, text);
}

const char* sectionName(int32_t section) {
    constexpr int32_t count = sizeof kSectionNames / sizeof kSectionNames[0];
    return section >= 0 && section < count ? kSectionNames[section] : "unknown";
}

bool equalsNoCase(const char* left, const char* right) {
    while (true) {
        const int a = upperAscii(static_cast<unsigned char>(*left));
        const int b = upperAscii(static_cast<unsigned char>(*right));
        if (a != b) {
            return false;
        }
        // Both characters are equal here, so zero means both texts ended together. "A4" against
        // "A4Small" already differs at the third character, before either is read past its end.
        if (a == 0) {
            return true;
        }
        ++left;
        ++right;
    }
}
