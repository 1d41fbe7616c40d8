// SPDX-License-Identifier: AGPL-3.0-or-later
// The writers behind kernel/image_output.h, and the rows they take: each
// writer gets the bitmap and the colours to write, and writes the whole
// image to a stream (TIFF into memory first: the library needs to seek).
#pragma once

#include "kernel/images/image_output.h"
#include <pdffilter/records.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kernel {

// The colours actually written: ImageColorAsBitmap becomes Mono for 1-bit
// bitmaps, stays AsBitmap for palettes of 4 and 8 bits, and is Rgb above.
[[nodiscard]] ImageColor resolvedColor(const KernelBitmap* bitmap, ImageColor color);

// Row y (0 = top) as the writers take it, into row (sized by rowBytes):
// Rgb 3 bytes per pixel, Gray 1, Mono packed with 1 = black and the first
// pixel in the high bit, AsBitmap the stored indices.
[[nodiscard]] size_t rowBytes(const KernelBitmap* bitmap, ImageColor color);
void rowOf(const KernelBitmap* bitmap, int32_t y, ImageColor color, uint8_t* row,
           std::vector<uint8_t>& scratch);

[[nodiscard]] int32_t writePng(FILE* file, const KernelBitmap* bitmap, ImageColor color);
[[nodiscard]] int32_t writePnm(FILE* file, const KernelBitmap* bitmap, ImageColor color);
[[nodiscard]] int32_t writeTiff(FILE* file, const KernelBitmap* bitmap, ImageColor color);
[[nodiscard]] int32_t writeJpeg(FILE* file, const KernelBitmap* bitmap, ImageColor color,
                                int32_t quality);

} // namespace kernel
