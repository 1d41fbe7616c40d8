#include "pdfwrite/stream/kernel_file_sink.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"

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
    position_ += static_cast<int64_t>(length);
    // A piece of the buffer's size or more goes straight to the file.
    if (buffered_ + length < kBufferSize) {
        if (!buffer_) {
            buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
        }
        std::memcpy(buffer_.get() + buffered_, data, length);
        buffered_ += length;
        return kResultOk;
    }
    if (auto r = flush(); !r.ok()) return r;
    return writeThrough(data, length);
}

Result KernelFileSink::finish() {
    return flush();
}
