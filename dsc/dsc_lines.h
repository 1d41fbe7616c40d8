// SPDX-License-Identifier: AGPL-3.0-or-later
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

// What identifyStream found. The stream kinds PDF and DSC are also the
// status the scanner goes on with.
enum class StreamIdentity : int32_t {
    NeedMore = -2, // more bytes are needed
    NoMemory = -1, // the first line or the DOS EPS header cannot be stored
    Pdf = 0,       // a PDF; nothing consumed
    NotDsc = 1,    // not DSC: the scan stops
    Dsc = 200,     // DSC; the first line has been taken
};

// Recognises the stream from the unread bytes (PJL prefix, Ctrl-D, DOS EPS
// header, "%PDF-", the "%!PS-Adobe" first line) and moves the scanner from
// Type to Comments.
[[nodiscard]] StreamIdentity identifyStream(DscDocument* document);
