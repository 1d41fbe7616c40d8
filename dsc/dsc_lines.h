// Turning the window's bytes into lines, and recognising the stream from
// its first bytes.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

// Makes the next complete line current (line, lineLength) and gives its
// length, or 0 when no complete line is held yet. A line whose CR is the
// last byte held waits for the next byte (its LF may follow in the next
// feed) unless the input has ended or 4096 bytes are held; at the end of
// the input such a line is the one line still handled (see
// isLineHeldForItsLf). Drops the bytes and passes
// over the lines that "%%BeginData:" and "%%BeginBinary:" count, and keeps
// documentDepth for "%%BeginDocument:" ... "%%EndDocument".
[[nodiscard]] uint32_t nextLine(DscDocument* document);

// Takes, in one go, the complete lines from readPos on that a page handles
// by moving its end alone: in the page section, outside counted data and
// embedded documents, lines that do not begin with "%" and end with an LF
// (no CR or Ctrl-Z). Their effect is that of taking and handling them one
// by one: lineNumber counts them, the last page ends after the last of
// them, status is 0 and the last of them is the current line. Gives the
// number of lines taken (0 when the next line must go the usual way).
[[nodiscard]] uint32_t passPlainPageLines(DscDocument* document);

// True for the current line when it ends with a CR that was the last byte
// held: a complete line that waited for a possible LF.
[[nodiscard]] bool isLineHeldForItsLf(const DscDocument* document);

// identifyStream's results besides those of the stream kinds.
inline constexpr int32_t kDscNeedMore = -2;
inline constexpr int32_t kDscStreamPdf = 0;
inline constexpr int32_t kDscStreamNotDsc = 1;
inline constexpr int32_t kDscStreamDsc = 200;

// Recognises the stream from the unread bytes (PJL prefix, Ctrl-D, DOS EPS
// header, "%PDF-", the "%!PS-Adobe" first line) and moves the scanner from
// Type to Comments. Gives kDscNeedMore, kDscStreamPdf (nothing consumed),
// kDscStreamNotDsc (stop), kDscStreamDsc (the first line has been taken)
// or -1 when the first line or the DOS EPS header cannot be stored.
[[nodiscard]] int32_t identifyStream(DscDocument* document);
