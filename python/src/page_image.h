// SPDX-License-Identifier: AGPL-3.0-or-later
// A rendered page that owns its pixels, for Python: rows top first, each
// bytesPerLine long, and the palette of a paletted page. Copied out of the
// bitmap a rendering reuses from page to page, so that a page outlives the
// rendering and a buffer view of it needs no further copy.
#pragma once

#include "host/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pybinding {

struct PageImage {
    int32_t page = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t bytesPerLine = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 256 entries of blue, green, red, 0; empty above 8 bits

    [[nodiscard]] static PageImage copyOf(int32_t page, const host::Bitmap& bitmap);

    // The page as callers get it: a black and white page with index 0
    // black (the bits inverted where its palette has white first), and with
    // toGray any other page as 8-bit gray (a gray ramp palette), each pixel
    // the luma 0.299 R + 0.587 G + 0.114 B rounded, as the kernel's image
    // writers make gray images.
    [[nodiscard]] PageImage normalised(bool toGray) &&;

    // "RGB" (24 and 32 bits), "L" (8 bits with a gray ramp), "P" (other
    // palettes of 8 bits), "1" (black and white), "raw" for the rest.
    [[nodiscard]] std::string mode() const;
};

// True when the first entries of the palette are the gray ramp of its depth.
[[nodiscard]] bool isGrayRamp(const std::vector<uint8_t>& palette, int32_t bitsPerPixel);

} // namespace pybinding
