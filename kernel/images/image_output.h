// SPDX-License-Identifier: AGPL-3.0-or-later
// Writing kernel bitmaps as image files or streams for the host: PNG, PNM
// (P4, P5, P6), TIFF and JPEG, in the bitmap's own colours or reduced to
// gray or to black and white. TIFF is always compressed: CCITT G4 (white is
// 0) for black and white, Deflate with the horizontal predictor for gray
// and colour, Deflate for palettes.
#pragma once

#include "kernel/images/image_files.h"
#include <pdffilter/records.h>

#include <cstdint>
#include <cstdio>

enum ImageColor : int32_t {
    ImageColorAsBitmap = 0, // palettes stay palettes (PNG, TIFF); 1-bit is black and white
    ImageColorRgb = 1,
    ImageColorGray = 2, // luma 0.299 R + 0.587 G + 0.114 B
    ImageColorMono = 3, // black where the gray level is below 128
};

struct ImageWriteOptions {
    ImageFileType type = ImageFileUnknown;
    ImageColor color = ImageColorAsBitmap;
    int32_t jpegQuality = 90; // 1 to 100
};

inline constexpr int32_t kDefaultJpegQuality = 90;

extern "C" {

// The type and colours a file name asks for: .pbm black and white, .pgm
// gray, .ppm and .pnm colour, the others in the bitmap's colours. False for
// an unknown extension.
bool kernelImageOptionsOfName(const char* path, ImageWriteOptions* options);

// The same for a format name: png, ppm, pgm, pbm, tiff (or tif), jpeg (or
// jpg), in any case.
bool kernelImageOptionsOfFormat(const char* format, ImageWriteOptions* options);

// Writes the bitmap to file (not closed; flushed). Gives 1,
// kResultWriteFailed, kResultInvalidRequest (unknown type, empty bitmap,
// quality outside 1 to 100), kResultNoMemory.
int32_t kernelImageWriteStream(FILE* file, const KernelBitmap* bitmap,
                               const ImageWriteOptions* options);

// Writes the bitmap into a new file at path; a failed write leaves no file.
// Gives what kernelImageWriteStream gives, or kResultCannotCreate.
int32_t kernelImageWriteFile(const char* path, const KernelBitmap* bitmap,
                             const ImageWriteOptions* options);

} // extern "C"
