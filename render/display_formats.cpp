// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/display_formats.h"

#include <cstdlib>
#include <new>

namespace {

// Alpha field of the format word and its "filler byte last" value.
constexpr uint32_t kFormatAlphaMask = 240;
// Tested only after masking with kFormatAlphaMask. kDisplayFormatRgb32 has this bit set and
// kDisplayFormatRgb24 has the whole field 0, which is how formatBitCount tells them apart.
constexpr uint32_t kFormatUnusedLast = 128;
constexpr uint32_t kFormatLittleEndian = 65536;

struct Rgb {
    uint8_t red, green, blue;
};

// The position is the index written into 4-bit rows, so the order must stay. formatWhiteByte
// relies on white being entry 15.
constexpr Rgb kPalette16[16] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},   {0, 128, 128},   {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {170, 170, 170}, {85, 85, 85},  {0, 0, 255},     {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0}, {255, 255, 255},
};

// Indices 0 to 63 are read as three base-4 digits, red first, each scaled by 85: 27 is 1, 2, 3 and
// gives (85, 170, 255). The index is not checked here; callers keep it within 0 to 95.
Rgb palette96(int32_t index) {
    if (index < 64) {
        return {static_cast<uint8_t>((index / 16) % 4 * 85),
                static_cast<uint8_t>((index / 4) % 4 * 85), static_cast<uint8_t>(index % 4 * 85)};
    }
    const int32_t v = index % 32;
    // Adding v / 4 stretches the 32 steps over the full range: v = 31 gives 248 + 7 = 255, and v =
    // 0 stays 0.
    const auto level = static_cast<uint8_t>(v * 8 + v / 4);
    return {level, level, level};
}

int32_t squaredDistance(Rgb a, uint8_t r, uint8_t g, uint8_t b) {
    const int32_t dr = a.red - r, dg = a.green - g, db = a.blue - b;
    return dr * dr + dg * dg + db * db;
}

uint8_t nearest16(uint8_t r, uint8_t g, uint8_t b) {
    int32_t best = 0;
    int32_t bestDistance = squaredDistance(kPalette16[0], r, g, b);
    for (int32_t i = 1; i < 16; ++i) {
        const int32_t d = squaredDistance(kPalette16[i], r, g, b);
        // The strict comparison leaves a tie with the lower index: (64, 0, 0) is equally far from
        // entries 0 and 4 and becomes 0.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

// The 64 colours are a 4 x 4 x 4 cube (nearest per component); the 32
// greys are searched around the mean, where the nearest grey lies.
uint8_t nearest96(uint8_t r, uint8_t g, uint8_t b) {
    // Rounds to the nearest multiple of 85: 42 gives 0, 43 gives 1, and 255 gives 3, so the result
    // never leaves the cube.
    auto level = [](uint8_t c) { return (c + 42) / 85; };
    const int32_t cube = level(r) * 16 + level(g) * 4 + level(b);
    int32_t best = cube;
    int32_t bestDistance = squaredDistance(palette96(cube), r, g, b);
    const int32_t mean = (r + g + b + 1) / 3;
    // The division rounds down, so the neighbours on both sides are tried too. For (100, 100, 100)
    // the cube offers 85 at distance 675; around is 12, whose grey 99 is at distance 3, so index
    // 76 wins.
    const int32_t around = mean * 31 / 255;
    for (int32_t v = around - 1; v <= around + 1; ++v) {
        if (v < 0 || v > 31) {
            continue;
        }
        const int32_t d = squaredDistance(palette96(64 + v), r, g, b);
        // The cube colour was measured first and keeps a tie, so pure white is 63 and not the
        // equal grey 95.
        if (d < bestDistance) {
            best = 64 + v;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace

uint32_t deliveredFormatForDepth(int32_t bitsPerPixel) {
    if (bitsPerPixel == 32) {
        return kDisplayFormatRgb32;
    }
    if (bitsPerPixel == 16) {
        return kDisplayFormatNative16;
    }
    if (bitsPerPixel == 8) {
        return kDisplayFormatNative8;
    }
    if (bitsPerPixel >= 4 && bitsPerPixel <= 7) {
        return kDisplayFormatNative4;
    }
    // Also takes 2, 3, zero and negative depths.
    if (bitsPerPixel < 4) {
        return kDisplayFormatNative1;
    }
    // Besides 24, this serves 9 to 15, 17 to 31 and anything above 32.
    return kDisplayFormatRgb24;
}

uint32_t interpreterFormatForDepth(int32_t bitsPerPixel) {
    const uint32_t delivered = deliveredFormatForDepth(bitsPerPixel);
    return delivered == kDisplayFormatNative8 || delivered == kDisplayFormatNative4
               ? kDisplayFormatRgb24
               : delivered;
}

int32_t formatBitCount(uint32_t format) {
    switch (format) {
    case kDisplayFormatNative1:
        return 1;
    case kDisplayFormatNative4:
        return 4;
    case kDisplayFormatNative8:
        return 8;
    case kDisplayFormatNative16:
        return 16;
    case kDisplayFormatRgb24:
    case kDisplayFormatRgb32:
        // Both colour formats share this test; 32 needs the filler byte last and little-endian
        // order together.
        return (format & kFormatAlphaMask) == kFormatUnusedLast &&
                       (format & kFormatLittleEndian) != 0
                   ? 32
                   : 24;
    default:
        return 0;
    }
}

uint8_t formatWhiteByte(uint32_t format) {
    switch (format) {
    case kDisplayFormatNative1:
        return 0x00;
    case kDisplayFormatNative8:
        return nearestPaletteIndex(8, 255, 255, 255); // as reduced white pixels are
    default:
        return 0xFF;
    }
}

int32_t formatColorCount(uint32_t format) {
    switch (format) {
    case kDisplayFormatNative1:
        return 2;
    case kDisplayFormatNative4:
        return 16;
    case kDisplayFormatNative8:
        return 96;
    default:
        return 0;
    }
}

PALETTEENTRY displayPaletteColor(uint32_t format, int32_t index) {
    // Black remains the answer for an unknown format or an index outside the 16 or 96 entries.
    Rgb colour{0, 0, 0};
    if (format == kDisplayFormatNative1) {
        colour = index == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    } else if (format == kDisplayFormatNative4 && index >= 0 && index < 16) {
        colour = kPalette16[index];
    } else if (format == kDisplayFormatNative8 && index >= 0 && index < 96) {
        colour = palette96(index);
    }
    return PALETTEENTRY{colour.red, colour.green, colour.blue, 0};
}

HPALETTE createDisplayPalette(uint32_t format) {
    const int32_t count = formatColorCount(format);
    if (count == 0) {
        return nullptr;
    }
    // LOGPALETTE already contains one entry, hence count - 1.
    const size_t bytes = sizeof(LOGPALETTE) + static_cast<size_t>(count - 1) * sizeof(PALETTEENTRY);
    auto* logical = static_cast<LOGPALETTE*>(std::malloc(bytes));
    if (logical == nullptr) {
        return nullptr;
    }
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        logical->palPalEntry[i] = displayPaletteColor(format, i);
    }
    // CreatePalette copies the entries, so the buffer can be freed at once. A failure passes on as
    // null; otherwise the caller owns the palette and must release it with DeleteObject.
    HPALETTE palette = CreatePalette(logical);
    std::free(logical);
    return palette;
}

uint8_t nearestPaletteIndex(int32_t bitCount, uint8_t red, uint8_t green, uint8_t blue) {
    // Every bitCount other than 4 selects the 96-entry palette.
    return bitCount == 4 ? nearest16(red, green, blue) : nearest96(red, green, blue);
}

void reduceRowToPalette(const uint8_t* bgr, int32_t width, int32_t bitCount, uint8_t* indices) {
    // Pages are mostly runs of one colour: remember the last answer.
    uint32_t lastColour = 0xFFFFFFFFu;
    // Never written out as it stands: the starting lastColour has bits above the 24 a pixel can
    // fill, so the first pixel always triggers a search.
    uint8_t lastIndex = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
        const uint32_t colour = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
        if (colour != lastColour) {
            lastIndex = nearestPaletteIndex(bitCount, r, g, b);
            lastColour = colour;
        }
        if (bitCount == 8) {
            indices[x] = lastIndex;
        } else if ((x & 1) == 0) {
            // The even pixel assigns the whole byte, so indices needs no clearing beforehand and
            // an odd width ends with a zero low nibble. The odd pixel then adds its half: 15
            // followed by 9 gives 0xF0, then 0xF9.
            indices[x / 2] = static_cast<uint8_t>(lastIndex << 4);
        } else {
            indices[x / 2] = static_cast<uint8_t>(indices[x / 2] | lastIndex);
        }
    }
}
