// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel_bitmaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace companiontest {

// Turns packed test images into kernel bitmaps: each maker allocates the bitmap through the
// kernel, fills in a palette where the depth has one, then writes every pixel. The OwnedBitmap
// passed in should be empty and frees the result. ASSERT_EQ leaves only the maker it stands in, so
// the calling test still runs on after a failed create.
void makeBilevel(OwnedBitmap* out, const codectest::PackedImage& image, bool blackFirst,
                 int32_t rowOrder, int32_t dpi) {
    ASSERT_EQ(kernelBitmapCreate(&out->bitmap, image.width, image.height, 1, rowOrder), 1);
    const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    const uint8_t whiteBlack[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    ASSERT_EQ(kernelBitmapPutColors(&out->bitmap, blackFirst ? blackWhite : whiteBlack, 2), 1);
    out->bitmap.xResolution = dpi;
    out->bitmap.yResolution = dpi;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool ink = codectest::sampleAt(image, x, y) == 1;
            // Ink takes the index of the black entry: with blackFirst, ink is 0 and paper 1;
            // without it, ink is 1 and paper 0. Both forms look the same.
            kernelBitmapSetPixel(&out->bitmap, x, y, ink == blackFirst ? 0 : 1);
        }
    }
}

void makeColour(OwnedBitmap* out, const codectest::PackedImage& image, int32_t rowOrder) {
    ASSERT_EQ(kernelBitmapCreate(&out->bitmap, image.width, image.height, 24, rowOrder), 1);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            kernelBitmapSetPixel(&out->bitmap, x, y,
                                 (uint32_t{row[3 * x]} << 16) | (uint32_t{row[3 * x + 1]} << 8) |
                                     row[3 * x + 2]);
        }
    }
}

void makePaletted(OwnedBitmap* out, const codectest::PackedImage& image, int32_t rowOrder) {
    ASSERT_EQ(
        kernelBitmapCreate(&out->bitmap, image.width, image.height, image.bitsPerPixel, rowOrder),
        1);
    const int entries = 1 << image.bitsPerPixel;
    std::vector<uint8_t> palette(4 * entries);
    for (int i = 0; i < entries; ++i) {
        // Spreads the index over 0 to 255. At 4 bits, entry 5 gives 5 * 255 / 15 = 85, stored as
        // blue 83, green 170, red 85.
        const int level = i * 255 / (entries - 1);
        palette[4 * i + 0] = static_cast<uint8_t>((level * 7) & 255);
        palette[4 * i + 1] = static_cast<uint8_t>(255 - level);
        palette[4 * i + 2] = static_cast<uint8_t>(level);
    }
    ASSERT_EQ(kernelBitmapPutColors(&out->bitmap, palette.data(), entries), 1);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            kernelBitmapSetPixel(&out->bitmap, x, y, codectest::sampleAt(image, x, y));
        }
    }
}

} // namespace companiontest
