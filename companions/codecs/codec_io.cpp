// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/codec_io.h"

#include "base/result.h"

namespace codecs {

int32_t CodecBuffer::write(const uint8_t* bytes, size_t count) {
    // Subtracting avoids the wrap that size plus count could have. It relies on the block never
    // being grown past limit_ through the mutable bytes().
    if (count > limit_ - bytes_.size()) {
        return kResultNoMemory.code();
    }
    try {
        bytes_.insert(bytes_.end(), bytes, bytes + count);
    } catch (...) {
        return kResultNoMemory.code();
    }
    return kResultOk.code();
}

// y is not checked: the caller's memory must hold every row asked for. The pointer leads straight
// into that memory, without a copy.
int32_t MemoryCodecRows::row(int32_t y, const uint8_t** row) {
    *row = rows_ + static_cast<size_t>(y) * stride_;
    return kResultOk.code();
}

Result packedRowBytes(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t* rowBytes) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32) {
        return kResultInvalidRequest;
    }
    // Rounds up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2.
    const int64_t bytes = (int64_t{bitsPerPixel} * width + 7) / 8;
    if (bytes * height > kMaxImageBytes) {
        return kResultInvalidRequest;
    }
    *rowBytes = static_cast<int32_t>(bytes);
    return kResultOk;
}

} // namespace codecs
