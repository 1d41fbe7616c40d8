// SPDX-License-Identifier: AGPL-3.0-or-later
// The display format words the load paths ask the interpreter for, what
// each means for the rows handed to the kernel (bit count, palette), and
// the reduction of 24-bit rows to the 4-bit and 8-bit palettes.
//
// The interpreter's own 8-bit and 4-bit formats map colours through a CMYK
// profile and a halftone and give wrong colours, so 8-bit and 4-bit loads
// ask for 24-bit rows and each pixel becomes the index of the palette colour
// nearest to it (squared distance in red, green and blue; ties go to the
// lower index). The kernel still receives indices into the palettes below.
#pragma once

#include "platform/win_api.h"

#include <cstdint>

// Display format words: bottom row first, little-endian, default alignment.
inline constexpr uint32_t kDisplayFormatRgb32 = 198788;    // blue, green, red, filler
inline constexpr uint32_t kDisplayFormatNative16 = 204801; // 5-5-5
inline constexpr uint32_t kDisplayFormatRgb24 = 198660;    // blue, green, red
inline constexpr uint32_t kDisplayFormatNative8 = 198657;  // 96-entry palette
inline constexpr uint32_t kDisplayFormatNative4 = 197633;  // 16-entry palette
inline constexpr uint32_t kDisplayFormatNative1 = 196865;  // 0 white, 1 black

// The format in which rows of a request of bitsPerPixel reach the kernel.
[[nodiscard]] uint32_t deliveredFormatForDepth(int32_t bitsPerPixel);
// The format asked of the interpreter: the delivered one, except 24-bit
// rows for the 8-bit and 4-bit palettes.
[[nodiscard]] uint32_t interpreterFormatForDepth(int32_t bitsPerPixel);
// Bits per pixel of a format's rows (1, 4, 8, 16, 24, 32; 0 if unknown).
[[nodiscard]] int32_t formatBitCount(uint32_t format);
// Palette entries of a format: 2, 16, 96, or 0 without a palette.
[[nodiscard]] int32_t formatColorCount(uint32_t format);
// The byte that fills a row of the format with white pixels: index 0 of the
// 1-bit palette, 15 (twice) of the 16-entry one, the white that 24-bit
// white reduces to in the 96-entry one, every bit set in the colour formats.
[[nodiscard]] uint8_t formatWhiteByte(uint32_t format);
// Entry index of a format's palette (flags 0).
[[nodiscard]] PALETTEENTRY displayPaletteColor(uint32_t format, int32_t index);
// A system palette of the format's colours; null without a palette or when
// it cannot be made.
[[nodiscard]] HPALETTE createDisplayPalette(uint32_t format);

// The index of the nearest colour of the 16-entry (bitCount 4) or 96-entry
// (bitCount 8) palette.
[[nodiscard]] uint8_t nearestPaletteIndex(int32_t bitCount, uint8_t red, uint8_t green,
                                          uint8_t blue);
// Reduces width blue-green-red pixels to packed indices of bitCount 4 (two
// per byte, high nibble first) or 8.
void reduceRowToPalette(const uint8_t* bgr, int32_t width, int32_t bitCount, uint8_t* indices);
