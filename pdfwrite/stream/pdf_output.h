// SPDX-License-Identifier: AGPL-3.0-or-later
// Writing the text of a PDF into the save's target file: every write is
// checked against the count asked for and against the file's size limit.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstddef>
#include <cstdint>

// The position of the target file, or -1.
[[nodiscard]] int64_t filePosition(const SaveContext& context);

// Writes length bytes at the current position. Gives 1,
// kResultWriteFailed on a short write, kResultInvalidRequest (and sets
// sizeLimitReached) when the file would pass fileSizeLimit.
[[nodiscard]] Result writeBytes(SaveContext& context, const void* data, size_t length);

// printf-style text (numbers in decimal, as the PDF formats give them).
[[nodiscard]] Result writeFormatted(SaveContext& context, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A sink at the file's current position for the stream writers; its refusal
// at the size limit is noted in the context by noteSinkResult.
[[nodiscard]] KernelFileSink fileSinkAt(const SaveContext& context);
void noteSinkResult(SaveContext& context, Result result);
