// SPDX-License-Identifier: AGPL-3.0-or-later
#include "codec_checks.h"

#include <limits>

namespace codectest {

// Prepares and carries out the comparison of a coded image with its source. One function turns
// packed samples into 0xRRGGBB pixels, the picture a reader ought to show; the other puts the
// coded stream into a one-page PDF, decodes it with the readers in turn and keeps the lowest PSNR.
// It writes page.pdf in the caller's folder anew on each call, so calls that share a folder must
// not overlap.
Picture pictureOf(const PackedImage& image, bool oneIsBlack) {
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(static_cast<size_t>(image.width) * image.height);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t rgb;
            if (image.bitsPerPixel == 24) {
                const uint8_t* p = image.row(y) + 3 * x;
                rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            } else {
                // Scales the sample to 0..255 and repeats it in all three colours: at 4 bits top
                // is 15, so sample 5 gives 5 * 255 / 15 = 85 and the pixel 0x555555.
                const uint32_t top = (1u << image.bitsPerPixel) - 1;
                uint32_t s = sampleAt(image, x, y);
                if (image.bitsPerPixel == 1 && oneIsBlack) {
                    s = 1 - s;
                }
                rgb = (s * 255 / top) * 0x010101u;
            }
            picture.rgb[static_cast<size_t>(y) * image.width + x] = rgb;
        }
    }
    return picture;
}

double worstPsnrThroughReaders(const PackedImage& image, const Picture& expected,
                               const std::string& imageEntries, const Bytes& stream,
                               const std::string& folder, std::string* why) {
    const std::string pdf = folder + "/page.pdf";
    testsupport::writeFile(pdf, onePagePdf(image.width, image.height, imageEntries, stream));
    double worst = std::numeric_limits<double>::infinity();
    for (Reader reader : kAllReaders) {
        Picture seen;
        if (!readThrough(reader, pdf, folder, &seen)) {
            *why = std::string(readerName(reader)) + " failed";
            // Below any PSNR the tests ask for, so a failed reader fails the caller's check too.
            return -1;
        }
        const double value = psnr(expected, seen);
        // An infinite PSNR is not below the starting value, so a perfect match leaves *why
        // untouched.
        if (value < worst) {
            worst = value;
            const int64_t at = firstDifference(expected, seen);
            *why = std::string(readerName(reader)) + ": " + std::to_string(seen.width) + "x" +
                   std::to_string(seen.height) + ", first difference at pixel " +
                   std::to_string(at);
        }
    }
    return worst;
}

} // namespace codectest
