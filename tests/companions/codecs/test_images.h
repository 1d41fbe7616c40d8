// SPDX-License-Identifier: AGPL-3.0-or-later
// Deterministic images for codec tests and benchmarks, packed rows top
// first, no padding beyond the byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codectest {

struct PackedImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 1;
    size_t stride = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* row(int32_t y) const { return bytes.data() + static_cast<size_t>(y) * stride; }
    uint8_t* row(int32_t y) { return bytes.data() + static_cast<size_t>(y) * stride; }
};

PackedImage blankImage(int32_t width, int32_t height, int32_t bitsPerPixel);

// 1 bit, 1 = ink: lines of glyph-like shapes on a white page, like a
// scanned text page at 300 dpi (seed picks the text).
PackedImage textPage(int32_t width, int32_t height, uint32_t seed);
// The text page as a scanner sees it: glyph edges ragged (pixels next to
// an edge flip now and then) and a sprinkle of specks.
PackedImage scannedPage(int32_t width, int32_t height, uint32_t seed);
// 1 bit: every pixel random (the worst case of every coder).
PackedImage noisePage(int32_t width, int32_t height, uint32_t seed);
// 1, 2, 4 or 8 bits of gray levels with gradients, edges and noise.
PackedImage grayPicture(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed);
// 24 bits, red, green, blue: smooth shapes, gradients and mild noise, like
// a photograph.
PackedImage photoPicture(int32_t width, int32_t height, uint32_t seed);
// The same picture with each pixel's bytes in blue, green, red order.
PackedImage swappedRedBlue(const PackedImage& picture);

// The sample of pixel x in a 1 to 8-bit row.
uint32_t sampleAt(const PackedImage& image, int32_t x, int32_t y);

} // namespace codectest
