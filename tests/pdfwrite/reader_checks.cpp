// SPDX-License-Identifier: AGPL-3.0-or-later
#include "reader_checks.h"

#include "base/result.h"
#include "kernel/images/image_files.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

using namespace testsupport;

namespace writertest {

bool haveReaders() {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "mutool", "gs"}) {
        if (!haveProgram(tool)) {
            return false;
        }
    }
    return true;
}

// Compares a rendered or extracted image with the source; scale is the
// number of image pixels per source pixel in each direction.
// With minimumPsnr above 0 the pixels are compared by their peak
// signal-to-noise ratio in decibels (lossy kinds), else exactly.
void expectPixels(const std::string& imagePath, const KernelBitmap& source, int32_t saveBits,
                  int32_t scale, const std::string& what, double minimumPsnr, bool gray) {
    KernelBitmap image{};
    ASSERT_EQ(kernelImageRead(imagePath.c_str(), &image), kResultOk) << what;
    ASSERT_EQ(image.width, source.width * scale) << what;
    ASSERT_EQ(image.height, source.height * scale) << what;
    if (minimumPsnr > 0) {
        double squares = 0;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const uint32_t want =
                    writertest::expectedColor(source, x / scale, y / scale, saveBits, gray);
                const uint32_t got = kernelBitmapPixelRgb(&image, x, y);
                for (int shift : {0, 8, 16}) {
                    const double d = static_cast<double>((want >> shift) & 0xff) -
                                     static_cast<double>((got >> shift) & 0xff);
                    squares += d * d;
                }
            }
        }
        const double mse = squares / (3.0 * image.width * image.height);
        const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GE(psnr, minimumPsnr) << what;
        kernelBitmapFree(&image);
        return;
    }
    int mismatches = 0;
    for (int32_t y = 0; y < image.height && mismatches < 3; ++y) {
        for (int32_t x = 0; x < image.width && mismatches < 3; ++x) {
            const uint32_t want =
                writertest::expectedColor(source, x / scale, y / scale, saveBits, gray);
            const uint32_t got = kernelBitmapPixelRgb(&image, x, y);
            if (want != got) {
                ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got
                              << " instead of " << want;
                ++mismatches;
            }
        }
    }
    kernelBitmapFree(&image);
}

// Every reader opens the file (with the password when there is a user
// password) and shows the source pixels.
void checkWithReaders(const std::string& path, const KernelBitmap& bitmap, int32_t saveBits,
                      const char* user, const char* owner, bool points, double minimumPsnr,
                      const std::string& base, bool gray, const std::string& gsOptions) {
    const bool needsPassword = user[0] != '\0';
    const std::string password = needsPassword ? user : "";
    const std::string q = "'" + path + "'";
    std::string out;
    EXPECT_EQ(runCommand("qpdf --password='" + password + "' --check " + q + " 2>&1", &out), 0)
        << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    if (needsPassword) {
        EXPECT_NE(runCommand("qpdf --password=wrong --check " + q + " >/dev/null 2>&1"), 0);
        EXPECT_NE(
            runCommand("pdftoppm -upw wrong -r 72 " + q + " " + base + "-wrong >/dev/null 2>&1"),
            0);
        // The owner password opens it as well.
        if (owner[0] != '\0') {
            EXPECT_EQ(runCommand("qpdf --password=" + std::string(owner) + " --check " + q +
                                 " >/dev/null 2>&1"),
                      0);
        }
    }
    const std::string upw = needsPassword ? " -upw " + password : "";
    EXPECT_EQ(runCommand("pdfinfo" + upw + " " + q, &out), 0);
    const int32_t pageW = points ? bitmap.width * 72 / kPointsDpi : bitmap.width;
    const int32_t pageH = points ? bitmap.height * 72 / kPointsDpi : bitmap.height;
    EXPECT_NE(out.find("Pages:           1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Page size:       " + std::to_string(pageW) + " x " + std::to_string(pageH) +
                       " pts"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Encrypted:       no") == std::string::npos,
              user[0] != '\0' || owner[0] != '\0');

    const int32_t dpi = points ? kPointsDpi : 72;
    ASSERT_EQ(runCommand("pdfimages" + upw + " " + q + " " + base + "-x"), 0);
    const std::string extracted =
        std::filesystem::exists(base + "-x-000.pbm") ? base + "-x-000.pbm" : base + "-x-000.ppm";
    expectPixels(extracted, bitmap, saveBits, 1, "pdfimages", minimumPsnr, gray);

    const std::string mupw = needsPassword ? " -p " + password : "";
    ASSERT_EQ(runCommand("mutool draw -q" + mupw + " -r " + std::to_string(dpi) + " -o " + base +
                         "-mu.ppm " + q + " 2>/dev/null"),
              0);
    expectPixels(base + "-mu.ppm", bitmap, saveBits, 1, "mutool", minimumPsnr, gray);

    const std::string gspw = needsPassword ? " -sPDFPassword=" + password : "";
    // Now and then (twice in some twenty parallel runs of the whole suite,
    // never in thousands of runs alone, and never reproduced with the file
    // kept) Ghostscript 10.0's PDF interpreter leaves an encrypted file with
    // "Couldn't initialise file" and no page while qpdf, Poppler and MuPDF
    // read it. Such a file gets a second run and then a run of the
    // interpreter's earlier PDF reader, which must show the same pixels; the
    // messages are printed, and with PDFFILTER_KEEP_FAILURES set the file is
    // kept there for a look.
    const std::string gsOutput = base + "-gs.ppm";
    auto gsCommand = [&](const std::string& extra) {
        return "timeout 60 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw" + gsOptions + extra +
               gspw + " -r" + std::to_string(dpi) + " -o " + gsOutput + " " + q + " 2>&1";
    };
    const bool legacyAlready = gsOptions.find("NEWPDF") != std::string::npos;
    std::string gsMessages;
    for (int attempt = 0; attempt < 3 && !std::filesystem::exists(gsOutput); ++attempt) {
        if (attempt > 0) {
            std::cerr << "ghostscript left no page of " << path << ":\n" << gsMessages;
            if (const char* keep = std::getenv("PDFFILTER_KEEP_FAILURES")) {
                std::filesystem::copy_file(
                    path, std::string(keep) + "/" + std::filesystem::path(path).filename().string(),
                    std::filesystem::copy_options::overwrite_existing);
            }
        }
        gsMessages.clear();
        const bool legacy = attempt == 2 && !legacyAlready;
        ASSERT_EQ(runCommand(gsCommand(legacy ? " -dNEWPDF=false" : ""), &gsMessages), 0)
            << gsMessages;
    }
    ASSERT_TRUE(std::filesystem::exists(gsOutput)) << gsMessages;
    expectPixels(base + "-gs.ppm", bitmap, saveBits, 1, "ghostscript", minimumPsnr, gray);

    ASSERT_EQ(runCommand("pdftoppm" + upw + " -singlefile -r " + std::to_string(4 * dpi) + " " + q +
                         " " + base + "-pp"),
              0);
    expectPixels(base + "-pp.ppm", bitmap, saveBits, 4, "pdftoppm", minimumPsnr, gray);
}

// A smooth picture, as JPEG is meant for.
void fillSmooth(KernelBitmap& bitmap) {
    if (bitmap.bitsPerPixel <= 8) {
        uint8_t* palette = kernelBitmapPaletteEntries(&bitmap);
        for (int i = 0; i < 256; ++i) {
            palette[4 * i + 0] = static_cast<uint8_t>(255 - i);
            palette[4 * i + 1] = static_cast<uint8_t>(i / 2 + 60);
            palette[4 * i + 2] = static_cast<uint8_t>(i);
        }
    }
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / (bitmap.width - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (bitmap.height - 1));
            const uint32_t b =
                static_cast<uint32_t>((x + y) * 255 / (bitmap.width + bitmap.height));
            kernelBitmapSetPixel(&bitmap, x, y,
                                 bitmap.bitsPerPixel <= 8 ? (r + g) / 2 : (r << 16) | (g << 8) | b);
        }
    }
}

} // namespace writertest
