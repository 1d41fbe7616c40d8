// The form in which the image file readers hand over a picture: one sample
// per pixel (a gray level, a palette index, or red, green, blue), top row
// first. Building the kernel bitmap from it is shared by all readers.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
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
};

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
[[nodiscard]] int32_t readPnm(FILE* file, KernelBitmap* bitmap);
// page: the TIFF directory to read, from 0.
[[nodiscard]] int32_t readTiff(const char* path, int32_t page, DecodedImage& image);
// The number of TIFF directories (pages); 0 when the file cannot be read.
[[nodiscard]] int32_t countTiffPages(const char* path);
// True when the JPEG file's pictures are CMYK or YCCK, which the reader
// does not convert.
[[nodiscard]] bool isCmykJpeg(FILE* file);
[[nodiscard]] int32_t readJpeg(FILE* file, DecodedImage& image);

} // namespace kernel
