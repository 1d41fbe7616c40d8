// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/pdf_output.h"

#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

// Writes raw bytes and formatted text at the file handle's current position, within the size
// limit. The position is asked of the handle each time by a seek of zero. A refusal for size is
// recorded in the shared context, by writeBytes itself or by noteSinkResult for a sink's result.
int64_t filePosition(const SaveContext& context) {
    return kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
}

// The sink takes the position once and buffers, so finish it before writeBytes uses the same
// handle.
KernelFileSink fileSinkAt(const SaveContext& context) {
    return KernelFileSink(context.file.handle(), filePosition(context),
                          context.inputs.fileSizeLimit);
}

void noteSinkResult(SaveContext& context, Result result) {
    if (result.code() == kResultInvalidRequest.code()) {
        context.sizeLimitReached = true;
    }
}

Result writeBytes(SaveContext& context, const void* data, size_t length) {
    const int64_t position = filePosition(context);
    if (position < 0) {
        return kResultWriteFailed;
    }
    // Comparing with the room left avoids overflow in position + length. With limit 100 and
    // position 90, 10 bytes pass and 11 are refused.
    if (length > static_cast<uint64_t>(context.inputs.fileSizeLimit - position)) {
        context.sizeLimitReached = true;
        return kResultInvalidRequest;
    }
    const auto count = static_cast<int32_t>(length);
    return count == 0 || kernelFileWrite(context.file.handle(), data, count) == count
               ? kResultOk
               : kResultWriteFailed;
}

Result writeFormatted(SaveContext& context, const char* format, ...) {
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    const int needed = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (needed < 0) {
        return kResultInvalidRequest;
    }
    // needed leaves out the terminator, so 511 characters fit and 512 do not.
    if (static_cast<size_t>(needed) < sizeof small) {
        return writeBytes(context, small, static_cast<size_t>(needed));
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    // The first vsnprintf used up the arguments, so they are started again.
    va_start(arguments, format);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    va_end(arguments);
    return writeBytes(context, large.data(), static_cast<size_t>(needed));
}
