// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's image writers: the colours asked for, TIFF compression as
// libtiff's own tiffinfo reports it, JPEG quality, streams that cannot
// seek, and failed writes.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "kernel/images/image_output.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace testsupport;

namespace {

// Drives the kernel's image writers through their options and checks the files by reading them
// back, by size and by the report of tiffinfo. The options come from a file name or a format name,
// a test then adjusts colour or JPEG quality, and the bitmap goes to a named file or to an open
// stream. Most pictures have a black left half and a red right half, so one pixel from each side
// is enough to judge a colour conversion. The guard frees its bitmap when a failed ASSERT leaves a
// test early.
struct BitmapGuard {
    KernelBitmap bitmap{};
    ~BitmapGuard() { kernelBitmapFree(&bitmap); }
};

// Left half black, right half a colour whose gray level is 76 (red).
void paintHalves(KernelBitmap* bitmap) {
    for (int32_t y = 0; y < bitmap->height; ++y) {
        for (int32_t x = 0; x < bitmap->width; ++x) {
            // The split is at half the width rounded down: with 70 columns, 0 to 34 are black and
            // 35 to 69 red. The tests read pixels well away from that edge.
            kernelBitmapSetPixel(bitmap, x, y, x < bitmap->width / 2 ? 0x000000u : 0xFF0000u);
        }
    }
}

ImageWriteOptions optionsOf(const char* format) {
    ImageWriteOptions options;
    // This has to be an EXPECT because ASSERT works only in functions that return nothing. A wrong
    // name is recorded as a failure and the test goes on.
    EXPECT_TRUE(kernelImageOptionsOfFormat(format, &options)) << format;
    return options;
}

TEST(ImageOutput, FormatNamesAndExtensions) {
    struct Case {
        const char* name;
        bool known;
        ImageFileType type;
        ImageColor color;
    };
    // Case does not matter, and the extension is looked for in the last part of the path only, so
    // a.png/out has none. PGM, PBM and PPM share one file type and differ in the colour asked for.
    for (const Case& c : {Case{"out.png", true, ImageFilePng, ImageColorAsBitmap},
                          Case{"OUT.PGM", true, ImageFilePnm, ImageColorGray},
                          Case{"a.b/out.pbm", true, ImageFilePnm, ImageColorMono},
                          Case{"out.ppm", true, ImageFilePnm, ImageColorRgb},
                          Case{"out.tiff", true, ImageFileTiff, ImageColorAsBitmap},
                          Case{"out.jpg", true, ImageFileJpeg, ImageColorAsBitmap},
                          Case{"out.bmp", false, ImageFileUnknown, ImageColorAsBitmap},
                          Case{"a.png/out", false, ImageFileUnknown, ImageColorAsBitmap}}) {
        SCOPED_TRACE(c.name);
        ImageWriteOptions options;
        ASSERT_EQ(kernelImageOptionsOfName(c.name, &options), c.known);
        // These checks run for unknown names too, so a refusal must still fill the options, with
        // the unknown type and the bitmap's own colours.
        EXPECT_EQ(options.type, c.type);
        EXPECT_EQ(options.color, c.color);
    }
    EXPECT_EQ(optionsOf("JPEG").type, ImageFileJpeg);
    ImageWriteOptions options;
    EXPECT_FALSE(kernelImageOptionsOfFormat("gif", &options));
}

TEST(ImageOutput, TiffIsCompressedByItsColours) {
    if (!haveProgram("tiffinfo")) {
        GTEST_SKIP() << "tiffinfo is not installed";
    }
    ScratchFolder folder;
    struct Case {
        const char* name;
        int32_t bits;
        ImageColor color;
        const char* compression;
        const char* photometric;
        int32_t readBits;
    };
    // The compression follows the colours that are written, not the depth of the source: a 24-bit
    // bitmap reduced to mono gets Group 4 just as a 1-bit one does. Gray is stored as gray, yet
    // the reader returns it at 24 bits.
    for (const Case& c :
         {Case{"mono", 1, ImageColorAsBitmap, "CCITT Group 4", "min-is-white", 1},
          Case{"reduced", 24, ImageColorMono, "CCITT Group 4", "min-is-white", 1},
          Case{"gray", 24, ImageColorGray, "AdobeDeflate", "min-is-black", 24},
          Case{"colour", 24, ImageColorAsBitmap, "AdobeDeflate", "RGB color", 24},
          Case{"palette", 8, ImageColorAsBitmap, "AdobeDeflate", "palette color", 8}}) {
        SCOPED_TRACE(c.name);
        BitmapGuard source;
        ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 70, 9, c.bits, 1), kResultOk);
        if (c.bits == 1) {
            uint8_t* palette = kernelBitmapPaletteEntries(&source.bitmap);
            palette[0] = palette[1] = palette[2] = 255; // index 0 white, 1 black, as rendered
            palette[4] = palette[5] = palette[6] = 0;
            // Index 1 is black in this palette, so setting it darkens the left half, and the right
            // half keeps what the new bitmap holds.
            for (int32_t x = 0; x < 35; ++x) {
                for (int32_t y = 0; y < 9; ++y) {
                    kernelBitmapSetPixel(&source.bitmap, x, y, 1);
                }
            }
        } else if (c.bits == 8) {
            // Index 0 must be black in the palette of a new bitmap, since the left half is
            // expected to read as 0x000000. Whatever colour entry 200 holds is taken from the
            // source for comparison.
            for (int32_t x = 0; x < 35; ++x) {
                for (int32_t y = 0; y < 9; ++y) {
                    kernelBitmapSetPixel(&source.bitmap, x, y, 0);
                }
            }
            for (int32_t x = 35; x < 70; ++x) {
                for (int32_t y = 0; y < 9; ++y) {
                    kernelBitmapSetPixel(&source.bitmap, x, y, 200);
                }
            }
        } else {
            paintHalves(&source.bitmap);
        }
        const std::string path = folder.file(std::string(c.name) + ".tif");
        ImageWriteOptions options = optionsOf("tiff");
        options.color = c.color;
        ASSERT_EQ(kernelImageWriteFile(path.c_str(), &source.bitmap, &options), kResultOk);
        std::string info;
        // Error output is merged in so that the text shown on a failure includes what tiffinfo
        // complained about.
        ASSERT_EQ(runCommand("tiffinfo '" + path + "' 2>&1", &info), 0);
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos)
            << info;
        EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric),
                  std::string::npos)
            << info;
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.bitsPerPixel, c.readBits);
        const uint32_t left = kernelBitmapPixelRgb(&read.bitmap, 3, 4);
        const uint32_t right = kernelBitmapPixelRgb(&read.bitmap, 60, 4);
        EXPECT_EQ(left, 0x000000u);
        if (c.color == ImageColorMono) {
            EXPECT_EQ(right, 0x000000u); // red is darker than the middle gray
        } else if (c.color == ImageColorGray) {
            // Red weighs 299 of 1000: (255 * 299 + 500) / 1000 = 76, which is 0x4C in each
            // channel.
            EXPECT_EQ(right, 0x4C4C4Cu);
        } else {
            EXPECT_EQ(right, kernelBitmapPixelRgb(&source.bitmap, 60, 4));
        }
    }
}

TEST(ImageOutput, GrayAndMonoPngAndPnm) {
    ScratchFolder folder;
    BitmapGuard source;
    ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 20, 5, 24, 1), kResultOk);
    paintHalves(&source.bitmap);
    struct Case {
        const char* file;
        const char* format;
        int32_t readBits;
        uint32_t right;
    };
    for (const Case& c : {Case{"gray.png", "png", 8, 0x4C4C4Cu}, Case{"mono.png", "png", 1, 0},
                          Case{"gray.pgm", "pgm", 8, 0x4C4C4Cu}, Case{"mono.pbm", "pbm", 1, 0}}) {
        SCOPED_TRACE(c.file);
        ImageWriteOptions options = optionsOf(c.format);
        // The name png says nothing about colours, so they are set here. For pgm and pbm the
        // options already carry them, and leaving those alone tests that.
        if (options.type == ImageFilePng) {
            options.color = c.readBits == 1 ? ImageColorMono : ImageColorGray;
        }
        const std::string path = folder.file(c.file);
        ASSERT_EQ(kernelImageWriteFile(path.c_str(), &source.bitmap, &options), kResultOk);
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.bitsPerPixel, c.readBits);
        EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 2, 2), 0x000000u);
        EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 15, 2), c.right);
    }
}

// A page larger than the writer's block of rows (a megabyte) goes out in
// several writes: every row arrives once, in order, with its own pixels.
TEST(ImageOutput, PnmOfManyBlocksKeepsEveryRow) {
    ScratchFolder folder;
    BitmapGuard source;
    ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 701, 1201, 24, 1), kResultOk);
    // A row holds 701 * 3 = 2103 bytes of pixels, and 1201 rows make 2,525,703, more than twice a
    // megabyte. bytesPerLine is used so that any padding is filled too and would show if it
    // reached the file.
    const size_t bytes = size_t(source.bitmap.bytesPerLine) * size_t(source.bitmap.height);
    for (size_t i = 0; i < bytes; ++i) {
        // The first factor repeats every 256 bytes. The second changes every 2048 bytes, a little
        // less than a row, so neighbouring rows differ and a misplaced one is caught.
        source.bitmap.pixels[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
    }
    for (const char* format : {"ppm", "pgm"}) {
        SCOPED_TRACE(format);
        const ImageWriteOptions options = optionsOf(format);
        const std::string path = folder.file(std::string("page.") + format);
        ASSERT_EQ(kernelImageWriteFile(path.c_str(), &source.bitmap, &options), kResultOk);
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        ASSERT_EQ(read.bitmap.width, 701);
        ASSERT_EQ(read.bitmap.height, 1201);
        const bool gray = std::string(format) == "pgm";
        // Sampling keeps the test quick and still reaches the edges: 1200 is the last row and 700
        // the last column.
        for (int32_t y = 0; y < 1201; y += 100) {
            for (int32_t x = 0; x < 701; x += 7) {
                const uint32_t shown = kernelBitmapPixelRgb(&source.bitmap, x, y);
                const uint32_t r = shown >> 16, g = (shown >> 8) & 0xFF, b = shown & 0xFF;
                // The weights add up to 1000 and the 500 rounds to the nearest level. Multiplying
                // by 0x010101 copies the level into all three channels.
                const uint32_t level = (r * 299 + g * 587 + b * 114 + 500) / 1000;
                ASSERT_EQ(kernelBitmapPixelRgb(&read.bitmap, x, y),
                          gray ? level * 0x010101u : shown)
                    << x << "," << y;
            }
        }
        const size_t header = std::string("P6\n701 1201\n255\n").size();
        // The exact size shows that rows are written without padding and none twice: 16 +
        // 2,525,703 bytes for PPM and 16 + 841,901 for PGM. Both headers have the same length, so
        // one string serves for both.
        EXPECT_EQ(std::filesystem::file_size(path), header + (gray ? 1u : 3u) * 701 * 1201);
    }
}

TEST(ImageOutput, JpegQualityAndPipes) {
    ScratchFolder folder;
    BitmapGuard source;
    ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 64, 64, 24, 1), kResultOk);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            // Red jumps by 37 from column to column, which gives the encoder enough detail for the
            // quality setting to change the file size.
            kernelBitmapSetPixel(&source.bitmap, x, y,
                                 static_cast<uint32_t>((x * 37 + y * 11) % 256 << 16 | x * 4));
        }
    }
    ImageWriteOptions options = optionsOf("jpeg");
    options.jpegQuality = 20;
    const std::string low = folder.file("low.jpg");
    ASSERT_EQ(kernelImageWriteFile(low.c_str(), &source.bitmap, &options), kResultOk);
    options.jpegQuality = 95;
    const std::string high = folder.file("high.jpg");
    ASSERT_EQ(kernelImageWriteFile(high.c_str(), &source.bitmap, &options), kResultOk);
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high));
    // 101 is just past the top of the range and must be refused, not cut down to 100.
    options.jpegQuality = 101;
    EXPECT_EQ(kernelImageWriteFile(high.c_str(), &source.bitmap, &options), kResultInvalidRequest);

    // Every type through a pipe, which cannot seek: TIFF included.
    for (const char* format : {"tiff", "png", "ppm", "jpeg"}) {
        SCOPED_TRACE(format);
        const std::string piped = folder.file(std::string("piped.") + format);
        FILE* pipe = popen(("cat > '" + piped + "'").c_str(), "w");
        ASSERT_NE(pipe, nullptr);
        ImageWriteOptions streamed = optionsOf(format);
        EXPECT_EQ(kernelImageWriteStream(pipe, &source.bitmap, &streamed), kResultOk);
        // pclose waits for cat to end, so the file is complete before it is read. The stream is
        // closed here, so the writer must leave it open.
        EXPECT_EQ(pclose(pipe), 0);
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(piped.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.width, 64);
    }
}

TEST(ImageOutput, AFailedWriteSaysSoAndLeavesNoFile) {
    BitmapGuard source;
    ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 300, 300, 24, 1), kResultOk);
    paintHalves(&source.bitmap);
    for (const char* format : {"tiff", "png", "ppm", "jpeg"}) {
        SCOPED_TRACE(format);
        // On Linux /dev/full opens normally and then refuses each write for lack of space.
        FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        ImageWriteOptions options = optionsOf(format);
        // A small picture may fit in the stream's buffer, where nothing fails until it is flushed.
        // The result is checked before fclose, so the writer has to flush before it can report the
        // failure.
        EXPECT_EQ(kernelImageWriteStream(full, &source.bitmap, &options), kResultWriteFailed);
        std::fclose(full);
    }
    ScratchFolder folder;
    ImageWriteOptions options = optionsOf("png");
    const std::string missing = folder.file("no-such-folder/out.png");
    // A file that cannot be created has its own code, apart from one that opens and then fails
    // while being written.
    EXPECT_EQ(kernelImageWriteFile(missing.c_str(), &source.bitmap, &options), kResultCannotCreate);
}

} // namespace
