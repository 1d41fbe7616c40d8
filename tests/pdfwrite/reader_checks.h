// SPDX-License-Identifier: AGPL-3.0-or-later
// Checks of written files by outside readers: qpdf's structure check,
// Poppler's pdfinfo, pdfimages and pdftoppm, MuPDF and Ghostscript, with
// the pixels compared to the source bitmap after the depth
// conversion. pdftoppm smooths images drawn at less than four times their
// size, so it renders at four times the page's resolution and is compared
// block by block.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
#include <string>

namespace writertest {

// The resolution of pages saved with the points option in these tests.
inline constexpr int32_t kPointsDpi = 144;

// True when every outside reader is installed.
bool haveReaders();

// Compares a rendered or extracted image with the source; scale is the
// number of image pixels per source pixel in each direction. With
// minimumPsnr above 0 the pixels are compared by their peak signal-to-noise
// ratio in decibels (lossy kinds), else exactly.
void expectPixels(const std::string& imagePath, const KernelBitmap& source, int32_t saveBits,
                  int32_t scale, const std::string& what, double minimumPsnr = 0,
                  bool gray = false);

// Every reader opens the file (with the password when there is a user
// password) and shows the source pixels.
void checkWithReaders(const std::string& path, const KernelBitmap& bitmap, int32_t saveBits,
                      const char* user, const char* owner, bool points, double minimumPsnr,
                      const std::string& base, bool gray = false,
                      const std::string& gsOptions = "");

// A smooth picture, as JPEG is meant for.
void fillSmooth(KernelBitmap& bitmap);

} // namespace writertest
