// SPDX-License-Identifier: AGPL-3.0-or-later
// Writing and recognising the header block of every file this filter writes
// (its format: base/own_file_format.h).
#pragma once

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstddef>
#include <cstdint>

// True when the file (handle at its start) begins with one of the two own
// headers and the 32-bit value at byte 35 equals its length. Every failure
// answers false; the position is restored when it answers true.
[[nodiscard]] bool isOwnFile(int32_t fileHandle);

// Writes the whole 40-byte block at the current position: the header line
// pair, a zero placeholder for the page tree offset, the page group's first
// object, the size (the object after the group), kUnstampedLength and "\n".
[[nodiscard]] Result writeHeaderBlock(SaveContext& context, const PageGroupObjects& group);

// Each field writer notes the position, writes the 4 bytes at the field and
// seeks back when the write succeeded; a short write gives
// kResultWriteFailed.
// The page tree offset field: the current position.
[[nodiscard]] Result writePagesOffsetField(SaveContext& context);
[[nodiscard]] Result writeLengthField(SaveContext& context, int32_t length);
