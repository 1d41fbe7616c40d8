// SPDX-License-Identifier: AGPL-3.0-or-later
// The form in which the image file readers hand over a picture: one sample
// per pixel (a gray level, a palette index, or red, green, blue), top row
// first. Building the kernel bitmap from it is shared by all readers.
#pragma once

#include <pdffilter/records.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kernel {

enum class SampleKind { Bilevel, Gray, Palette, Rgb };

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    SampleKind kind = SampleKind::Rgb;
    // Bilevel: 0 black, 1 white. Gray: 0..255. Palette: an index. Rgb: 3 bytes.
    std::vector<uint8_t> samples;
    std::vector<uint32_t> palette; // 0xRRGGBB, for SampleKind::Palette
    // Bilevel only: when 1, samples are rows of packed pixels ((width + 7) / 8
    // bytes each, first pixel in the high bit, 1 white), the bitmap's layout.
    int32_t packedBits = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    // The file's orientation tag (1 to 8, 1 when it has none): how the
    // stored rows must be turned or mirrored to show the picture upright.
    int32_t orientation = 1;
    // kImageNote... bits: what reading changed of the file's picture.
    int32_t notes = 0;
};

// Turns or mirrors the samples by image.orientation so that row 0 is the
// top of the upright picture, swapping width, height and the resolutions
// for the orientations 5 to 8; sets kImageNoteTurnedUpright when anything
// moved, and orientation to 1.
void orientUpright(DecodedImage& image);

// The orientation tag (1 to 8) of an Exif block (the bytes of a JPEG APP1
// segment after its length, "Exif\0\0" first); 1 when it has none.
[[nodiscard]] int32_t exifOrientation(const uint8_t* bytes, size_t count);

// Red, green, blue of a CMYK sample; inverted is the Adobe form (0 is full
// ink), which libjpeg gives for Adobe files.
void cmykToRgb(const uint8_t* cmyk, bool inverted, uint8_t* rgb);

// Checks a size before anything is allocated for it: gives 1, or
// kResultInvalidRequest when the samples would exceed the bitmap limit.
[[nodiscard]] int32_t checkImageSize(int64_t width, int64_t height, int64_t channels);

// Makes bitmap from the decoded picture (see kernelImageRead).
[[nodiscard]] int32_t buildBitmap(const DecodedImage& image, KernelBitmap* bitmap);

// Readers: 1, kResultNotOurFormat (damaged or not this type),
// kResultInvalidRequest (too large), kResultNoMemory.
[[nodiscard]] int32_t readPng(FILE* file, DecodedImage& image);
// The PNM reader makes the bitmap itself (see kernelImageRead), reading
// the rows in place; on failure the bitmap is left empty.
// P5 and P6 with a maxval above 255 carry 16-bit samples, reduced to 8
// (kImageNoteReducedTo8Bits in *notes).
[[nodiscard]] int32_t readPnm(FILE* file, KernelBitmap* bitmap, int32_t* notes);
// page: the TIFF directory to read, from 0.
[[nodiscard]] int32_t readTiff(const char* path, int32_t page, DecodedImage& image);
// The orientation tag of the first TIFF directory, 1 when it has none.
[[nodiscard]] int32_t tiffOrientation(const char* path);
// The number of TIFF directories (pages); 0 when the file cannot be read.
[[nodiscard]] int32_t countTiffPages(const char* path);
// The orientation tag of a JPEG file's Exif block, 1 when it has none or
// cannot be read.
[[nodiscard]] int32_t jpegOrientation(FILE* file);
// The density (dots per inch, 0 when none) and the components of a JPEG
// file's header; kResultNotOurFormat when it cannot be read.
[[nodiscard]] int32_t readJpegHeader(FILE* file, int32_t& xResolution, int32_t& yResolution,
                                     int32_t& components);
// CMYK and YCCK pictures are converted to RGB (kImageNoteCmykConverted).
[[nodiscard]] int32_t readJpeg(FILE* file, DecodedImage& image);
// GIF: frame is the picture to read, from 0, each drawn over the frames
// before it as an animation shows them.
[[nodiscard]] int32_t readGif(const char* path, int32_t frame, DecodedImage& image);
// The frames of a GIF file; 0 when it cannot be read.
[[nodiscard]] int32_t countGifFrames(const char* path);
[[nodiscard]] int32_t readWebp(FILE* file, DecodedImage& image);

} // namespace kernel
