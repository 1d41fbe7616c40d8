// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/images/image_writers.h"
#include <pdffilter/kernel.h>

#include <algorithm>

namespace kernel {

namespace {

// Converts a stored bitmap row into the bytes a writer takes. rowBytes and rowOf must get the same
// colour, because rowOf relies on a buffer of the length rowBytes reports. Gray and mono are both
// reduced from an RGB copy of the row with grayOf, whose weights sum to 1000; the added 500
// rounds, so pure green gives 150, not 149.
uint8_t grayOf(const uint8_t* rgb) {
    return static_cast<uint8_t>((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 + 500) / 1000);
}

} // namespace

ImageColor resolvedColor(const KernelBitmap* bitmap, ImageColor color) {
    if (color != ImageColorAsBitmap) {
        return color;
    }
    // Tested before the palette case, whose limit of 8 bits would also take in 1-bit bitmaps.
    if (bitmap->bitsPerPixel == 1) {
        return ImageColorMono;
    }
    return bitmap->bitsPerPixel <= 8 ? ImageColorAsBitmap : ImageColorRgb;
}

size_t rowBytes(const KernelBitmap* bitmap, ImageColor color) {
    const auto width = static_cast<size_t>(bitmap->width);
    switch (color) {
    case ImageColorRgb:
        return 3 * width;
    case ImageColorGray:
        return width;
    case ImageColorMono:
        return (width + 7) / 8;
    case ImageColorAsBitmap:
        break;
    }
    return (width * static_cast<size_t>(bitmap->bitsPerPixel) + 7) / 8;
}

void rowOf(const KernelBitmap* bitmap, int32_t y, ImageColor color, uint8_t* row,
           std::vector<uint8_t>& scratch) {
    const int32_t width = bitmap->width;
    if (color == ImageColorAsBitmap) {
        const uint8_t* stored = kernelBitmapRowAt(bitmap, y);
        std::copy(stored, stored + rowBytes(bitmap, color), row);
        return;
    }
    if (color == ImageColorRgb) {
        (void)kernelBitmapRowRgb(bitmap, y, row);
        return;
    }
    scratch.resize(static_cast<size_t>(width) * 3);
    (void)kernelBitmapRowRgb(bitmap, y, scratch.data());
    if (color == ImageColorGray) {
        for (int32_t x = 0; x < width; ++x) {
            row[x] = grayOf(&scratch[3 * static_cast<size_t>(x)]);
        }
        return;
    }
    // Bits are only ORed in below, so old content must go first; padding bits stay zero. Gray 127
    // becomes black, 128 white; pixel 10 sets 0x20 in byte 1.
    std::fill(row, row + rowBytes(bitmap, color), uint8_t{0});
    for (int32_t x = 0; x < width; ++x) {
        if (grayOf(&scratch[3 * static_cast<size_t>(x)]) < 128) {
            row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
}

} // namespace kernel
