// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/kernel_file_sink.h"

#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <algorithm>
#include <cstring>

Result KernelFileSink::writeThrough(const uint8_t* data, size_t length) {
    // The limit keeps every piece below 2 GiB, so one call suffices.
    const auto count = static_cast<int32_t>(length);
    if (count == 0) {
        return kResultOk;
    }
    return kernelFileWrite(handle_, data, count) == count ? kResultOk : kResultWriteFailed;
}

Result KernelFileSink::flush() {
    const Result result = writeThrough(buffer_.get(), buffered_);
    buffered_ = 0;
    return result;
}

Result KernelFileSink::write(const uint8_t* data, size_t length) {
    if (position_ < 0 || length > static_cast<uint64_t>(limit_ - position_)) {
        return kResultInvalidRequest;
    }
    while (length > 0) {
        // Room up to the next boundary; the buffer holds the bytes of the
        // file just before position_ back to the last boundary.
        const auto room = kBufferSize - static_cast<size_t>(position_ % kBufferSize);
        size_t n;
        if (buffered_ == 0 && length >= room) {
            n = room + (length - room) / kBufferSize * kBufferSize;
            if (auto r = writeThrough(data, n); !r.ok()) return r;
        } else {
            if (!buffer_) {
                buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
            }
            n = std::min(length, room);
            std::memcpy(buffer_.get() + buffered_, data, n);
            buffered_ += n;
            if (n == room) {
                if (auto r = flush(); !r.ok()) return r;
            }
        }
        position_ += static_cast<int64_t>(n);
        data += n;
        length -= n;
    }
    return kResultOk;
}

Result KernelFileSink::finish() {
    return flush();
}
