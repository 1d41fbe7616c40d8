// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/images/decoded_image.h"

#include "base/result.h"
#include "kernel/pixel_swap.h"
#include <pdffilter/kernel.h>

#include <cstring>

namespace kernel {

// Bounds picture sizes and turns a decoded picture into a kernel bitmap. The sample kind selects
// the depth, kernelBitmapCreate makes the store, and the rows are then copied, packed or reordered
// into it. Nothing here compares the length of samples with width and height, so the reader must
// have filled it completely.
int32_t checkImageSize(int64_t width, int64_t height, int64_t channels) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        return kResultInvalidRequest.code();
    }
    // Each factor is below 2^31, so the first product cannot overflow.
    const int64_t perRow = width * channels;
    // The row test comes first and bounds the second product: at most 2^30 times a height below
    // 2^31. One channel at 32768 x 32768 is exactly 2^30 and passes; three channels are refused.
    if (perRow > kKernelMaxBitmapBytes || perRow * height > kKernelMaxBitmapBytes) {
        return kResultInvalidRequest.code();
    }
    return kResultOk.code();
}

int32_t buildBitmap(const DecodedImage& image, KernelBitmap* bitmap) {
    int32_t bits = 24;
    switch (image.kind) {
    case SampleKind::Bilevel:
        bits = 1;
        break;
    case SampleKind::Gray:
        bits = 8;
        break;
    case SampleKind::Palette:
        // The smallest depth that holds every index: 2 colours take 1 bit, 3 take 4 bits, 17 take
        // 8.
        bits = image.palette.size() <= 2 ? 1 : image.palette.size() <= 16 ? 4 : 8;
        break;
    case SampleKind::Rgb:
        bits = 24;
        break;
    }
    const int32_t created = kernelBitmapCreate(bitmap, image.width, image.height, bits, 1);
    if (created < 1) {
        return created;
    }
    bitmap->xResolution = image.xResolution;
    bitmap->yResolution = image.yResolution;
    uint8_t* palette = kernelBitmapPaletteEntries(bitmap);
    // Bilevel and Gray keep the ramp that kernelBitmapCreate set; for Rgb the palette pointer is
    // null and must not be used.
    if (image.kind == SampleKind::Palette) {
        for (size_t i = 0; i < image.palette.size() && i < 256; ++i) {
            palette[4 * i + 0] = image.palette[i] & 0xff;
            palette[4 * i + 1] = (image.palette[i] >> 8) & 0xff;
            palette[4 * i + 2] = (image.palette[i] >> 16) & 0xff;
        }
    }
    const size_t width = static_cast<size_t>(image.width);
    // Stored rows are padded to 32 bits but the samples are not, so each row is copied separately:
    // width 10 copies 2 bytes into a 4-byte row.
    if (image.packedBits == 1 && bits == 1) {
        const size_t rowBytes = (width + 7) / 8;
        for (int32_t y = 0; y < image.height; ++y) {
            std::memcpy(kernelBitmapRowAt(bitmap, y),
                        image.samples.data() + static_cast<size_t>(y) * rowBytes, rowBytes);
        }
        return kResultOk.code();
    }
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* row = kernelBitmapRowAt(bitmap, y);
        const uint8_t* in =
            image.samples.data() + static_cast<size_t>(y) * width * (bits == 24 ? 3 : 1);
        if (bits == 24) {
            swapRedBlue(in, row, image.width);
        } else if (bits == 8) {
            std::memcpy(row, in, width);
        } else {
            // Pack 1- or 4-bit samples, first pixel in the high bits.
            const int perByte = 8 / bits;
            // Rounds up so a partly filled last byte is written too: 5 pixels at 4 bits take 3
            // bytes.
            const size_t packed =
                (width + static_cast<size_t>(perByte) - 1) / static_cast<size_t>(perByte);
            for (size_t byte = 0; byte < packed; ++byte) {
                uint8_t value = 0;
                for (int k = 0; k < perByte; ++k) {
                    const size_t x = byte * static_cast<size_t>(perByte) + static_cast<size_t>(k);
                    const uint8_t sample =
                        x < width ? static_cast<uint8_t>(in[x] & ((1 << bits) - 1)) : 0;
                    // At 4 bits the shifts are 4 then 0, so samples 3 and 10 give 0x3A; at 1 bit
                    // they run from 7 down to 0.
                    value = static_cast<uint8_t>(value | sample << (8 - bits * (k + 1)));
                }
                row[byte] = value;
            }
        }
    }
    return kResultOk.code();
}

} // namespace kernel
