// SPDX-License-Identifier: AGPL-3.0-or-later
// What the parser's pieces share: handler results, the current line and its
// offsets, and keyword tests on byte ranges.
#pragma once

#include "dsc/dsc_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Results of the section handlers and of the comment handlers they call.
enum DscHandlerResult : int32_t {
    kDscFailed = -1,    // a value could not be stored; the scan goes on
    kDscNext = 0,       // take the next line
    kDscStop = 1,       // the parse stops
    kDscReexamine = 10, // the section changed: examine the line again
};

[[nodiscard]] inline bool bytesBegin(const uint8_t* bytes, size_t n, std::string_view keyword) {
    return n >= keyword.size() && std::memcmp(bytes, keyword.data(), keyword.size()) == 0;
}

[[nodiscard]] inline bool lineBegins(const DscDocument* document, std::string_view keyword) {
    return bytesBegin(document->line, document->lineLength, keyword);
}

// Stream offsets of the current line's first byte and of the byte after it.
[[nodiscard]] inline uint32_t lineStart(const DscDocument* document) {
    return document->bufferBase + document->readPos - document->lineLength;
}
[[nodiscard]] inline uint32_t lineEnd(const DscDocument* document) {
    return document->bufferBase + document->readPos;
}

[[nodiscard]] inline bool isBlank(uint8_t c) {
    return c == ' ' || c == '\t';
}
[[nodiscard]] inline bool isLineEnd(uint8_t c) {
    return c == '\r' || c == '\n';
}

// The byte at index i of the line, or 0 past its end.
[[nodiscard]] inline uint8_t lineByte(const DscDocument* document, uint32_t i) {
    return i < document->lineLength ? document->line[i] : 0;
}

// True for a line that begins "%%" followed by one of the seven section
// keywords ("BeginPreview", "BeginDefaults", "BeginProlog", "BeginSetup",
// "Page:", "Trailer", "EOF").
[[nodiscard]] bool isSectionStart(const uint8_t* bytes, size_t n);

// The line is empty: its first byte is a CR or LF.
[[nodiscard]] inline bool isEmptyLine(const DscDocument* document) {
    return document->lineLength > 0 && isLineEnd(document->line[0]);
}

// "%" followed by a space, tab, CR or LF: a plain comment.
[[nodiscard]] inline bool isPlainComment(const DscDocument* document) {
    if (document->lineLength < 2 || document->line[0] != '%') {
        return false;
    }
    const uint8_t c = document->line[1];
    return isBlank(c) || isLineEnd(c);
}
