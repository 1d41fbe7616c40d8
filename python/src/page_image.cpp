// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/page_image.h"

#include <cstring>

namespace pybinding {

// Copies row by row through bitmap.row(y), so the stored rows run top first whatever order the
// bitmap keeps them in. Each row is copied at its full bytesPerLine, padding included. A palette
// that is present must hold 256 four-byte entries at every depth, since 1024 bytes are read from
// it.
PageImage PageImage::copyOf(int32_t page, const host::Bitmap& bitmap) {
    PageImage image;
    image.page = page;
    image.width = bitmap.width();
    image.height = bitmap.height();
    image.bitsPerPixel = bitmap.bitsPerPixel();
    image.bytesPerLine = bitmap.bytesPerLine();
    image.xDpi = bitmap.xResolution();
    image.yDpi = bitmap.yResolution();
    const auto rowBytes = static_cast<size_t>(image.bytesPerLine);
    image.pixels.resize(rowBytes * static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(image.pixels.data() + rowBytes * static_cast<size_t>(y), bitmap.row(y),
                    rowBytes);
    }
    if (const uint8_t* palette = bitmap.palette(); palette != nullptr) {
        image.palette.assign(palette, palette + 256 * 4);
    }
    return image;
}

// Only the first 2^bitsPerPixel entries count, and their fourth byte is ignored. At 4 bits the
// levels step by 17 (0, 17, ... 255); at 1 bit they are 0 and 255. The depth check also keeps
// entries - 1 from being zero.
bool isGrayRamp(const std::vector<uint8_t>& palette, int32_t bitsPerPixel) {
    if (palette.size() < 256 * 4 || bitsPerPixel < 1 || bitsPerPixel > 8) {
        return false;
    }
    const int entries = 1 << bitsPerPixel;
    for (int i = 0; i < entries; ++i) {
        const int level = i * 255 / (entries - 1);
        const uint8_t* entry = palette.data() + 4 * i;
        if (entry[0] != level || entry[1] != level || entry[2] != level) {
            return false;
        }
    }
    return true;
}

namespace {

uint8_t lumaOf(uint32_t red, uint32_t green, uint32_t blue) {
    // The weights add up to 1000 and the 500 rounds to nearest: pure red gives 76745 / 1000 = 76,
    // white stays 255.
    return static_cast<uint8_t>((red * 299 + green * 587 + blue * 114 + 500) / 1000);
}

std::vector<uint8_t> grayRamp() {
    std::vector<uint8_t> palette(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
    }
    return palette;
}

// The luma of the pixel at x of a stored row, for the depths a rendering
// gives in colour (palette indexes at 8 bits or fewer).
uint8_t lumaAt(const PageImage& image, const uint8_t* row, int32_t x) {
    switch (image.bitsPerPixel) {
    case 24:
    case 32: {
        const uint8_t* pixel = row + static_cast<size_t>(x) * (image.bitsPerPixel / 8);
        return lumaOf(pixel[2], pixel[1], pixel[0]);
    }
    case 16: {
        // Low byte first, five bits a colour with red highest; the top bit is dropped, and 31
        // scales to 255.
        const uint32_t value = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
        const auto level = [value](int shift) { return ((value >> shift) & 0x1f) * 255 / 31; };
        return lumaOf(level(10), level(5), level(0));
    }
    default: {
        const int32_t bits = image.bitsPerPixel;
        const int32_t bit = x * bits;
        // The leftmost pixel sits in the high bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 0, so the low half of that byte.
        const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        const uint8_t* entry = image.palette.data() + 4 * index;
        return lumaOf(entry[2], entry[1], entry[0]);
    }
    }
}

} // namespace

PageImage PageImage::normalised(bool toGray) && {
    // Inverting the bits and swapping the palette together leaves the picture looking the same.
    if (bitsPerPixel == 1 && palette.size() >= 8 && palette[0] > palette[4]) {
        for (uint8_t& byte : pixels) {
            byte = static_cast<uint8_t>(~byte);
        }
        palette = grayRamp();
        // Entry 1 of the 256-level ramp is nearly black; a 1-bit page needs it white for mode() to
        // answer "1".
        palette[4] = palette[5] = palette[6] = 255;
    }
    // The short-palette test must stay: lumaAt looks up entries without checking the palette's
    // size.
    if (!toGray || bitsPerPixel == 1 || (bitsPerPixel == 8 && isGrayRamp(palette, 8)) ||
        (bitsPerPixel <= 8 && palette.size() < 256 * 4)) {
        return std::move(*this);
    }
    PageImage gray;
    gray.page = page;
    gray.width = width;
    gray.height = height;
    gray.bitsPerPixel = 8;
    // Rows are padded to a multiple of four bytes: width 5 gives 8.
    gray.bytesPerLine = (width + 3) / 4 * 4;
    gray.xDpi = xDpi;
    gray.yDpi = yDpi;
    gray.palette = grayRamp();
    gray.pixels.resize(static_cast<size_t>(gray.bytesPerLine) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels.data() + static_cast<size_t>(bytesPerLine) * y;
        uint8_t* out = gray.pixels.data() + static_cast<size_t>(gray.bytesPerLine) * y;
        for (int32_t x = 0; x < width; ++x) {
            out[x] = lumaAt(*this, row, x);
        }
    }
    return gray;
}

std::string PageImage::mode() const {
    switch (bitsPerPixel) {
    case 24:
    case 32:
        return "RGB";
    case 8:
        return isGrayRamp(palette, 8) ? "L" : "P";
    case 1:
        // Two colours other than black then white are "raw".
        return isGrayRamp(palette, 1) ? "1" : "raw";
    default:
        return "raw";
    }
}

} // namespace pybinding
