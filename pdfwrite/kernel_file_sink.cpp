/*
 * Counts the position itself and moves it only after a complete write, so the size limit is
 * checked without asking the handle.
 */
#include "pdfwrite/kernel_file_sink.h"

#include "filter/kernel_services.h"
#include "filter/result.h"

int32_t KernelFileSink::write(const uint8_t* data, size_t length) {
    // With a limit of 100 and a position of 90, 11 bytes are refused.
    if (length > static_cast<uint64_t>(limit_ - position_)) {
        return kResultInvalidRequest;
    }
    // The limit keeps every piece below 2 GiB, so one call suffices.
    const auto count = static_cast<int32_t>(length);
    if (count == 0) {
        return kResultOk;
    }
    if (kernelFileWrite(handle_, data, count) != count) {
        return kResultWriteFailed;
    }
    position_ += count;
    return kResultOk;
}

int32_t KernelFileSink::finish() {
    return kResultOk;
}
