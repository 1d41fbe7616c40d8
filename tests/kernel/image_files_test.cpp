// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace testsupport;

namespace {

// Writes pictures with the kernel's image functions, reads them back and compares size, depth,
// pixels and resolution, then feeds the readers damaged, odd and foreign files. paint() supplies
// the test pattern, and a scratch folder holds the files of a test. Bitmaps sit in a guard whose
// destructor frees them, because a failed ASSERT returns from the test at once and would skip a
// free at the end. The guard starts zeroed and is also destroyed after reads that fail, so freeing
// has to cope with a bitmap that never got pixels.
struct BitmapGuard {
    KernelBitmap bitmap{};
    ~BitmapGuard() { kernelBitmapFree(&bitmap); }
};

// A picture with every pixel different enough to show a swapped channel,
// a flipped row or a shifted column.
void paint(KernelBitmap* b, bool smooth = false) {
    for (int32_t y = 0; y < b->height; ++y) {
        for (int32_t x = 0; x < b->width; ++x) {
            // Up to 8 bits a pixel is a palette index, so the pattern is cut to the number of
            // entries. At 4 bits, x = 5 and y = 1 give 15 + 5 = 20, and 20 % 16 = 4.
            if (b->bitsPerPixel <= 8) {
                kernelBitmapSetPixel(
                    b, x, y, static_cast<uint32_t>((x * 3 + y * 5) % (1 << b->bitsPerPixel)));
            } else if (smooth) {
                // JPEG keeps gradients, not edges.
                kernelBitmapSetPixel(
                    b, x, y,
                    static_cast<uint32_t>((x * 255 / 12) << 16 | (y * 255 / 6) << 8 | 128));
            } else {
                // Each channel follows the position differently: red depends on x, green on y and
                // blue on their sum. In the 13 x 7 picture the largest values are 228, 180 and
                // 162, so no channel runs over into the next.
                kernelBitmapSetPixel(
                    b, x, y,
                    static_cast<uint32_t>((x * 19) % 256 << 16 | (y * 30) << 8 | ((x + y) * 9)));
            }
        }
    }
}

// One format and depth to try. expectedBits is the depth after reading, which may differ from the
// one written: 16-bit and 32-bit bitmaps come back from PNG as 24, and so does a 4-bit one from
// PPM. The tolerance is 0 where pixels must match exactly and 24 for JPEG, which is lossy.
struct RoundTrip {
    const char* extension;
    int32_t bits;
    int32_t expectedBits;
    int tolerance; // per channel
};

class ImageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ImageRoundTrip, PixelsSurvive) {
    const RoundTrip c = GetParam();
    ScratchFolder folder;
    BitmapGuard source;
    ASSERT_EQ(kernelBitmapCreate(&source.bitmap, 13, 7, c.bits, -1), kResultOk);
    // Entries are four bytes apart and the fourth byte is left alone. The products wrap at 256,
    // for example 20 * 13 = 260 is stored as 4, but entries stay distinct because 13 and 7 are
    // odd. A lost palette or swapped channels therefore show up in the comparison. At 1 bit the
    // palette of the new bitmap is kept.
    if (c.bits <= 8 && c.bits > 1) {
        uint8_t* palette = kernelBitmapPaletteEntries(&source.bitmap);
        for (int i = 0; i < (1 << c.bits); ++i) {
            palette[4 * i] = static_cast<uint8_t>(i * 13);
            palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
            palette[4 * i + 2] = static_cast<uint8_t>(i * 7);
        }
    }
    // JPEG gets the gradient, whose divisors fit this size: x = 12 and y = 6, the last column and
    // row, both reach 255.
    paint(&source.bitmap, std::string(c.extension) == ".jpg");
    // The two resolutions differ so that swapped axes would be noticed.
    source.bitmap.xResolution = 300;
    source.bitmap.yResolution = 150;
    const std::string path = folder.file(std::string("image") + c.extension);
    ASSERT_EQ(kernelImageWrite(path.c_str(), &source.bitmap), kResultOk);
    BitmapGuard read;
    ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
    EXPECT_EQ(read.bitmap.width, 13);
    EXPECT_EQ(read.bitmap.height, 7);
    EXPECT_EQ(read.bitmap.bitsPerPixel, c.expectedBits);
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            // Pixels are compared as RGB and not as stored bytes, since the bitmap read back may
            // have another depth and no palette.
            const uint32_t a = kernelBitmapPixelRgb(&source.bitmap, x, y);
            const uint32_t b = kernelBitmapPixelRgb(&read.bitmap, x, y);
            for (int shift : {0, 8, 16}) {
                // Both channels become signed before the subtraction. As unsigned numbers, 3 - 5
                // would wrap to a huge value.
                EXPECT_LE(std::abs(static_cast<int>((a >> shift) & 255) -
                                   static_cast<int>((b >> shift) & 255)),
                          c.tolerance)
                    << c.extension << " " << x << "," << y;
            }
        }
    }
    // A PPM header has no place for a resolution, so there is nothing to compare.
    if (std::string(c.extension) != ".ppm") {
        EXPECT_EQ(read.bitmap.xResolution, 300);
        EXPECT_EQ(read.bitmap.yResolution, 150);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageRoundTrip,
                         ::testing::Values(RoundTrip{".png", 1, 1, 0}, RoundTrip{".png", 4, 4, 0},
                                           RoundTrip{".png", 8, 8, 0}, RoundTrip{".png", 24, 24, 0},
                                           RoundTrip{".png", 32, 24, 0},
                                           RoundTrip{".png", 16, 24, 0},
                                           RoundTrip{".ppm", 24, 24, 0},
                                           RoundTrip{".ppm", 4, 24, 0}, RoundTrip{".tif", 1, 1, 0},
                                           RoundTrip{".tif", 8, 8, 0}, RoundTrip{".tif", 24, 24, 0},
                                           RoundTrip{".jpg", 24, 24, 24}));

// An 8 x 8 RGB TIFF of one strip whose compression scheme libtiff does
// not know, so that no strip decodes.
Bytes tiffWithUnknownCompression() {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // The entries are in ascending tag order, as TIFF requires. The last one gives the strip
    // length, 8 * 8 * 3 = 192 bytes, and must agree with the data appended at the end.
    const Entry entries[] = {{256, 3, 1, 8},      {257, 3, 1, 8}, {258, 3, 1, 8},
                             {259, 3, 1, 0xE060}, {262, 3, 1, 2}, {273, 4, 1, 0},
                             {277, 3, 1, 3},      {278, 3, 1, 8}, {279, 4, 1, 192}};
    const uint32_t count = sizeof entries / sizeof *entries;
    // The pixels follow an 8-byte header, a 2-byte count, nine entries of 12 bytes and a 4-byte
    // link: 8 + 2 + 108 + 4 = 122. Adding an entry moves this offset by itself.
    const uint32_t dataOffset = 8 + 2 + 12 * count + 4;
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0, static_cast<uint8_t>(count), 0};
    for (const Entry& e : entries) {
        // Entry 273 is zero in the table because its value, the place of the strip, depends on the
        // number of entries.
        const uint32_t value = e.tag == 273 ? dataOffset : e.value;
        // The file is marked II, so numbers go out low byte first. That lets a 16-bit value be
        // written as a 32-bit one, since its two bytes land at the front of the field and zeros
        // fill the rest. The count has one live byte, which is enough for counts below 256.
        const uint8_t field[12] = {static_cast<uint8_t>(e.tag),
                                   static_cast<uint8_t>(e.tag >> 8),
                                   static_cast<uint8_t>(e.type),
                                   0,
                                   static_cast<uint8_t>(e.count),
                                   0,
                                   0,
                                   0,
                                   static_cast<uint8_t>(value),
                                   static_cast<uint8_t>(value >> 8),
                                   static_cast<uint8_t>(value >> 16),
                                   static_cast<uint8_t>(value >> 24)};
        out.insert(out.end(), field, field + 12);
    }
    // A zero link says that no further directory follows.
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), 192, 0x55);
    return out;
}

TEST(ImageFiles, BadInputIsRefusedCleanly) {
    ScratchFolder folder;
    BitmapGuard good;
    ASSERT_EQ(kernelBitmapCreate(&good.bitmap, 64, 64, 24, 1), kResultOk);
    paint(&good.bitmap);
    const std::string png = folder.file("good.png");
    ASSERT_EQ(kernelImageWrite(png.c_str(), &good.bitmap), kResultOk);
    Bytes bytes = readFile(png);
    const std::string jpeg = folder.file("good.jpg");
    ASSERT_EQ(kernelImageWrite(jpeg.c_str(), &good.bitmap), kResultOk);
    const Bytes jpegBytes = readFile(jpeg);
    // Its data ends before the image does (libjpeg would fill the rest).
    const Bytes cutJpeg(jpegBytes.begin(),
                        jpegBytes.begin() + static_cast<long>(jpegBytes.size() * 2 / 3));

    struct Case {
        const char* name;
        Bytes content;
        int32_t result;
    };
    Bytes truncated(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    Bytes corrupt = bytes;
    // The PNG signature takes 8 bytes and the IHDR chunk 25, so the second chunk starts at byte
    // 33. Its length fills bytes 33 to 36 and its type 37 to 40, so this flips the last letter of
    // the type.
    corrupt[40] ^= 0xFF;
    // Two refusals are told apart. Sizes that can be read but make no usable bitmap, such as 0 x
    // 10 or two billion squared, give kResultInvalidRequest. Damaged or missing data gives
    // kResultNotOurFormat: short.ppm has 3 of its 48 bytes, and wide.pgm has 3 of 900,000,000. The
    // width in overflow.ppm does not fit even 64 bits and counts as a malformed header.
    const Case cases[] = {
        {"truncated.png", truncated, kResultNotOurFormat.code()},
        {"corrupt.png", corrupt, kResultNotOurFormat.code()},
        {"huge.ppm", bytesOf("P6\n2000000000 2000000000\n255\nxyz"), kResultInvalidRequest.code()},
        {"wide.pgm", bytesOf("P5\n30000 30000\n255\nxyz"), kResultNotOurFormat.code()},
        {"zero.pbm", bytesOf("P4\n0 10\n"), kResultInvalidRequest.code()},
        {"short.ppm", bytesOf("P6\n4 4\n255\nabc"), kResultNotOurFormat.code()},
        {"overflow.ppm", bytesOf("P6\n99999999999999999999 1\n255\n"), kResultNotOurFormat.code()},
        {"text.png", bytesOf("not an image at all"), kResultNotOurFormat.code()},
        {"empty.jpg", Bytes{0xFF, 0xD8, 0xFF}, kResultNotOurFormat.code()},
        {"cut.jpg", cutJpeg, kResultNotOurFormat.code()},
        {"undecodable.tif", tiffWithUnknownCompression(), kResultNotOurFormat.code()},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writeFile(path, c.content);
        BitmapGuard read;
        EXPECT_EQ(kernelImageRead(path.c_str(), &read.bitmap), c.result) << c.name;
        // A refused file must leave no pixels either, so a caller cannot mistake a partly read
        // picture for a good one.
        EXPECT_EQ(kernelBitmapRowAt(&read.bitmap, 0), nullptr) << c.name;
    }
    BitmapGuard none;
    // Each failure has its own code: a file that is absent, an extension with no writer, and a
    // folder that does not exist.
    EXPECT_EQ(kernelImageRead(folder.file("missing.png").c_str(), &none.bitmap), kResultCannotOpen);
    EXPECT_EQ(kernelImageWrite(folder.file("x.bmp").c_str(), &good.bitmap), kResultInvalidRequest);
    EXPECT_EQ(kernelImageWrite("/nonexistent-folder/x.png", &good.bitmap), kResultCannotCreate);
}

TEST(ImageFiles, PbmIsBlackOnOne) {
    ScratchFolder folder;
    const std::string path = folder.file("a.pbm");
    // 10 x 2: first row all black, second row all white.
    writeFile(path, Bytes{'P', '4', '\n', '1', '0', ' ', '2', '\n', 0xFF, 0xC0, 0x00, 0x00});
    BitmapGuard read;
    ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
    EXPECT_EQ(read.bitmap.bitsPerPixel, 1);
    // Column 9 is the last pixel and lies in the second byte of the row (0xC0 holds columns 8 and
    // 9), so this also shows that reading goes past the first byte.
    EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 9, 0), 0u);
    EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 9, 1), 0xFFFFFFu);
}

// PNM rows are read in pieces straight into the bitmap: pad bits of P4
// rows come out zero, other maxvals are scaled, and a file of more rows
// than one piece holds keeps every row in place.
TEST(ImageFiles, PnmRowsInTheBitmapsForm) {
    ScratchFolder folder;
    {
        // 10 x 1, pad bits set in the file.
        const std::string path = folder.file("pad.pbm");
        // The row is 00001111 11 followed by six pad bits. Since 1 is black in the file and white
        // in the bitmap, the ten pixels turn into 11110000 00, and with zero padding the bytes are
        // F0 00.
        writeFile(path, Bytes{'P', '4', '\n', '1', '0', ' ', '1', '\n', 0x0F, 0xFF});
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        const uint8_t* row = kernelBitmapRowAt(&read.bitmap, 0);
        EXPECT_EQ(row[0], 0xF0); // 1 = white in the bitmap
        EXPECT_EQ(row[1], 0x00); // two black pixels, then pad bits
    }
    {
        const std::string path = folder.file("scaled.pgm");
        writeFile(path, Bytes{'P', '5', ' ', '3', ' ', '1', ' ', '1', '5', '\n', 0, 7, 15});
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.bitsPerPixel, 8);
        const uint8_t* row = kernelBitmapRowAt(&read.bitmap, 0);
        EXPECT_EQ(row[0], 0);
        // Adding 7, half of 15 rounded down, before dividing rounds to the nearest level: (1785 +
        // 7) / 15 = 119.
        EXPECT_EQ(row[1], (7 * 255 + 7) / 15);
        EXPECT_EQ(row[2], 255);
    }
    {
        constexpr int32_t kWidth = 101, kHeight = 1000; // 303,000 bytes of pixels
        // Green is the row number modulo 256 and blue the column, so a failing pixel tells where
        // it really came from. Rows less than 256 apart differ in green, which reveals a row that
        // was skipped or repeated.
        auto color = [](int32_t x, int32_t y) {
            return static_cast<uint32_t>(((x * 7 + y) & 255) << 16 | (y & 255) << 8 | (x & 255));
        };
        std::string text = "P6\n101 1000\n255\n";
        Bytes file(text.begin(), text.end());
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t c = color(x, y);
                file.insert(file.end(), {static_cast<uint8_t>(c >> 16),
                                         static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
            }
        }
        const std::string path = folder.file("tall.ppm");
        writeFile(path, file);
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                ASSERT_EQ(kernelBitmapPixelRgb(&read.bitmap, x, y), color(x, y)) << x << "," << y;
            }
        }
        // A file cut short leaves no bitmap behind.
        file.resize(file.size() - 1);
        writeFile(path, file);
        BitmapGuard cut;
        // One byte is missing from the last row, yet the whole picture has to be refused. The
        // pixel pointer is checked as well as the result, because 999 good rows must not be handed
        // out as a bitmap.
        EXPECT_EQ(kernelImageRead(path.c_str(), &cut.bitmap), kResultNotOurFormat.code());
        EXPECT_EQ(cut.bitmap.pixels, nullptr);
    }
}

// Each directory of a multi-page TIFF is a page, in order, with its own
// depth and resolution; the resolution of every reader's file comes back.
TEST(ImageFiles, PagesOfAMultiPageTiffAndResolutions) {
    if (!haveProgram("tiffcp")) {
        GTEST_SKIP() << "tiffcp missing";
    }
    ScratchFolder folder;
    // The widths differ so that each page can be recognised after merging. They also make up the
    // file names, so two equal widths would overwrite one file.
    struct Page {
        int32_t width, bits, resolution;
    } const pages[] = {{10, 1, 300}, {11, 8, 200}, {12, 24, 72}};
    std::string names;
    for (const Page& p : pages) {
        BitmapGuard b;
        ASSERT_EQ(kernelBitmapCreate(&b.bitmap, p.width, 5, p.bits, 1), kResultOk);
        paint(&b.bitmap);
        b.bitmap.xResolution = p.resolution;
        b.bitmap.yResolution = p.resolution;
        const std::string name = folder.file("p" + std::to_string(p.width) + ".tif");
        ASSERT_EQ(kernelImageWrite(name.c_str(), &b.bitmap), kResultOk);
        names += " " + name;
    }
    const std::string all = folder.file("all.tif");
    // tiffcp takes its inputs in order and the output last, so the page order is the order of the
    // names.
    ASSERT_EQ(runCommand("tiffcp" + names + " " + all), 0);
    int32_t count = 0;
    ASSERT_EQ(kernelImagePageCount(all.c_str(), &count), kResultOk);
    EXPECT_EQ(count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        BitmapGuard read;
        ASSERT_EQ(kernelImageReadPage(all.c_str(), i, &read.bitmap), kResultOk) << i;
        EXPECT_EQ(read.bitmap.width, pages[i].width);
        EXPECT_EQ(read.bitmap.bitsPerPixel, pages[i].bits);
        EXPECT_EQ(read.bitmap.xResolution, pages[i].resolution);
    }
    BitmapGuard past;
    // Pages count from 0 here, so 3 is the first index past the end. It must fail and leave the
    // bitmap without rows.
    EXPECT_EQ(kernelImageReadPage(all.c_str(), 3, &past.bitmap), kResultNotOurFormat);
    EXPECT_EQ(kernelBitmapRowAt(&past.bitmap, 0), nullptr);

    // PNG pHYs and JPEG density give the resolution back too; other types
    // have one page.
    for (const char* extension : {".png", ".jpg"}) {
        BitmapGuard b;
        ASSERT_EQ(kernelBitmapCreate(&b.bitmap, 8, 8, 24, 1), kResultOk);
        // PNG stores dots per metre as a whole number, and 150 per inch is about 5905.5 per metre,
        // so the value comes back through rounding. The pixels are left unpainted because they are
        // not compared.
        b.bitmap.xResolution = 150;
        b.bitmap.yResolution = 150;
        const std::string name = folder.file(std::string("r") + extension);
        ASSERT_EQ(kernelImageWrite(name.c_str(), &b.bitmap), kResultOk);
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(name.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.xResolution, 150) << extension;
        EXPECT_EQ(kernelImagePageCount(name.c_str(), &count), kResultOk);
        EXPECT_EQ(count, 1) << extension;
        BitmapGuard second;
        EXPECT_EQ(kernelImageReadPage(name.c_str(), 1, &second.bitmap), kResultNotOurFormat);
    }
}

TEST(ImageFiles, FilesItDoesNotReadAreNamed) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        Bytes content;
        const char* kind; // null: a type the readers take
    };
    // The kind follows from the content and not from the extension: empty.png is reported as an
    // empty file. A damaged PNG still counts as PNG by its signature, so null means that a reader
    // takes the type, not that the file will decode.
    const Case cases[] = {
        {"a.gif", bytesOf("GIF89a\x01\x01\x01\x01"), nullptr},
        {"a.bmp", bytesOf("BM\x10\x01\x01\x01"), "a BMP image"},
        {"a.webp", bytesOf("RIFF\x10\x01\x01\x01WEBPVP8 "), nullptr},
        {"a.pdf", bytesOf("%PDF-1.7\n"), "a PDF document"},
        {"a.ps", bytesOf("%!PS-Adobe-3.0\n"), "a PostScript file"},
        {"a.txt", bytesOf("milk\neggs\n"), "text"},
        {"empty.png", Bytes{}, "an empty file"},
        {"a.bin", Bytes{0x00, 0x01, 0x02, 0x03}, "a file of unknown kind"},
        {"damaged.png", bytesOf("\x89PNG\r\n\x1a\n damaged"), nullptr},
        {"a.pbm", bytesOf("P4\n1 1\n\x80"), nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writeFile(path, c.content);
        const char* kind = kernelImageUnsupportedKind(path.c_str());
        if (c.kind == nullptr) {
            // The message is built only when the check fails, and kind is not null then, so
            // streaming it is fine.
            EXPECT_EQ(kind, nullptr) << c.name << ": " << kind;
        } else {
            ASSERT_NE(kind, nullptr) << c.name;
            EXPECT_STREQ(kind, c.kind) << c.name;
        }
    }
    // A missing file also gives null, so a caller has to learn of it from the read itself.
    EXPECT_EQ(kernelImageUnsupportedKind(folder.file("missing").c_str()), nullptr);
    if (haveProgram("gs")) {
        const std::string cmyk = folder.file("cmyk.jpg");
        ASSERT_EQ(runCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=jpegcmyk -g8x8 -o " + cmyk +
                             " -c showpage"),
                  0);
        // CMYK JPEG is read, converted to RGB with a note.
        EXPECT_EQ(kernelImageUnsupportedKind(cmyk.c_str()), nullptr);
        // This bitmap has no guard. The checks up to the free are EXPECTs, which do not return, so
        // the free is reached even when one fails.
        KernelBitmap read{};
        int32_t notes = 0;
        EXPECT_EQ(kernelImageReadNoted(cmyk.c_str(), 0, &read, &notes), kResultOk);
        // The whole value is compared, so any further note would fail the test. The page is blank,
        // so with no ink on it the converted pixel has to be white.
        EXPECT_EQ(notes, kImageNoteCmykConverted);
        EXPECT_EQ(kernelBitmapPixelRgb(&read, 3, 3), 0xFFFFFFu);
        kernelBitmapFree(&read);
    }
}

} // namespace
