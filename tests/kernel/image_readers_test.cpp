// SPDX-License-Identifier: AGPL-3.0-or-later
// What the image readers make of files that declare more than they hold,
// of orientation tags and of resolutions without a unit. Fixtures are
// written with libtiff and libpng themselves, so that each carries exactly
// the tag or the size the case is about.
#include "base/result.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace testsupport;

namespace {

struct BitmapGuard {
    KernelBitmap bitmap{};
    ~BitmapGuard() { kernelBitmapFree(&bitmap); }
};

// Writes one TIFF directory: width x height samples of `samples` channels
// from pixel(x, y, channel), with the fields that set() adds.
void writeTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t samples,
               const std::function<uint8_t(uint32_t, uint32_t, uint16_t)>& pixel,
               const std::function<void(TIFF*)>& set) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    set(tiff);
    std::vector<uint8_t> row(static_cast<size_t>(width) * samples);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint16_t c = 0; c < samples; ++c) {
                row[x * samples + c] = pixel(x, y, c);
            }
        }
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

// Gives the file's only directory another declared size, its one strip
// keeping its byte count.
void redeclare(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r+");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
}

// The peak memory that reading path adds, in KiB, measured in a child
// process so that nothing the test itself holds counts.
long readingPeakKib(const std::string& path, int32_t& result) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        KernelBitmap bitmap{};
        const int32_t read = kernelImageRead(path.c_str(), &bitmap);
        kernelBitmapFree(&bitmap);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long figures[2] = {after.ru_maxrss - before.ru_maxrss, read};
        (void)!write(pipeEnds[1], figures, sizeof figures);
        _exit(0);
    }
    close(pipeEnds[1]);
    long figures[2] = {-1, 0};
    const bool got = ::read(pipeEnds[0], figures, sizeof figures) == sizeof figures;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result = static_cast<int32_t>(figures[1]);
    return got ? figures[0] : -1;
}

// A PNG of the given declared size whose compressed data is one small
// zlib stream of a few rows: libpng reads the header and the reader
// decides before it allocates.
Bytes pngDeclaring(uint32_t width, uint32_t height) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        const uint32_t length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(length >> shift));
        }
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(crc >> shift));
        }
    };
    Bytes header;
    for (const uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk("IHDR", header);
    Bytes rows(4 * (1 + 3 * static_cast<size_t>(width) % 4096), 0);
    Bytes packed(compressBound(static_cast<uLong>(rows.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// Small files that declare pictures of hundreds of megabytes are refused as
// damaged before the reader takes memory for them; a large picture that
// its data does hold still reads.
TEST(ImageReaders, DeclaredSizesMustFitTheData) {
    ScratchFolder folder;
    const std::string png = folder.file("huge.png");
    writeFile(png, pngDeclaring(12000, 12000));
    // G4 rows take a bit at least: a few bytes of data cannot hold 30,000
    // rows. Written as 10 white rows, then declared as 30,000.
    const std::string fax = folder.file("huge_g4.tif");
    writeTiff(
        fax, 8000, 10, 1, [](uint32_t, uint32_t, uint16_t) { return uint8_t{0}; },
        [](TIFF* t) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        });
    redeclare(fax, 8000, 30000);
    const std::string raw = folder.file("short_strip.tif");
    writeTiff(
        raw, 16, 16, 1, [](uint32_t x, uint32_t, uint16_t) { return static_cast<uint8_t>(x); },
        [](TIFF*) {});
    // An uncompressed 16 x 16 gray picture whose header says 9000 x 9000.
    redeclare(raw, 9000, 9000);
    // A GIF whose screen and frame say 16,000 x 16,000 with a few bytes of
    // pixels.
    const std::string gif = folder.file("huge.gif");
    {
        Bytes bytes = bytesOf("GIF89a");
        const uint8_t side[2] = {0x80, 0x3E}; // 16,000, least significant first
        bytes.insert(bytes.end(), {side[0], side[1], side[0], side[1], 0x00, 0x00, 0x00});
        bytes.insert(bytes.end(), {0x2C, 0, 0, 0, 0, side[0], side[1], side[0], side[1], 0x80});
        bytes.insert(bytes.end(), {0, 0, 0, 255, 255, 255});       // two colours
        bytes.insert(bytes.end(), {0x02, 0x02, 0x44, 0x01, 0x00}); // a little LZW data
        bytes.push_back(0x3B);
        writeFile(gif, bytes);
    }
    // A white 6000 x 8000 G4 page is a few kilobytes and reads.
    const std::string page = folder.file("white_page.tif");
    writeTiff(
        page, 6000, 8000, 1, [](uint32_t, uint32_t, uint16_t) { return uint8_t{0}; },
        [](TIFF* t) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        });
    ASSERT_LT(readFile(page).size(), 20000u);

    struct Case {
        std::string path;
        int32_t result;
        long maxKib;
    } const cases[] = {
        {png, kResultNotOurFormat.code(), 32 * 1024}, {fax, kResultNotOurFormat.code(), 32 * 1024},
        {gif, kResultNotOurFormat.code(), 32 * 1024}, {raw, kResultNotOurFormat.code(), 32 * 1024},
        {page, kResultOk.code(), 64 * 1024},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        const long peak = readingPeakKib(c.path, result);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_GE(peak, 0) << c.path;
        EXPECT_LT(peak, c.maxKib) << c.path;
    }
}

// The eight orientation tags: the bitmap shows the picture upright, with
// width and height (and the resolutions) swapped for 5 to 8.
TEST(ImageReaders, TiffOrientationTurnsThePictureUpright) {
    ScratchFolder folder;
    // Stored 3 x 2: the value says where each pixel is.
    const auto stored = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(10 * y + x); };
    // For each tag, the stored (x, y) that shows at the upright pixel.
    struct Case {
        uint16_t tag;
        int32_t width, height;
        uint8_t uprightRows[6]; // upright pixels, row by row
    } const cases[] = {
        {1, 3, 2, {0, 1, 2, 10, 11, 12}}, {2, 3, 2, {2, 1, 0, 12, 11, 10}},
        {3, 3, 2, {12, 11, 10, 2, 1, 0}}, {4, 3, 2, {10, 11, 12, 0, 1, 2}},
        {5, 2, 3, {0, 10, 1, 11, 2, 12}}, {6, 2, 3, {10, 0, 11, 1, 12, 2}},
        {7, 2, 3, {12, 2, 11, 1, 10, 0}}, {8, 2, 3, {2, 12, 1, 11, 0, 10}},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("o" + std::to_string(c.tag) + ".tif");
        writeTiff(
            path, 3, 2, 3, [&](uint32_t x, uint32_t y, uint16_t) { return stored(x, y); },
            [&](TIFF* t) {
                TIFFSetField(t, TIFFTAG_ORIENTATION, c.tag);
                TIFFSetField(t, TIFFTAG_XRESOLUTION, 100.0f);
                TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
                TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            });
        EXPECT_EQ(kernelImageOrientation(path.c_str()), c.tag);
        BitmapGuard read;
        int32_t notes = 0;
        ASSERT_EQ(kernelImageReadNoted(path.c_str(), 0, &read.bitmap, &notes), kResultOk);
        EXPECT_EQ(notes, c.tag == 1 ? 0 : kImageNoteTurnedUpright) << c.tag;
        ASSERT_EQ(read.bitmap.width, c.width) << c.tag;
        ASSERT_EQ(read.bitmap.height, c.height) << c.tag;
        EXPECT_EQ(read.bitmap.xResolution, c.tag >= 5 ? 200 : 100) << c.tag;
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                const uint8_t v = c.uprightRows[y * c.width + x];
                EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, x, y), v * 0x010101u)
                    << "tag " << c.tag << " at " << x << "," << y;
            }
        }
    }
}

// Resolution without a unit gives only the pixels' proportions: none, so
// that the command takes its default; inches and centimetres give dpi.
TEST(ImageReaders, TiffResolutionNeedsAUnit) {
    ScratchFolder folder;
    struct Case {
        uint16_t unit;
        float value;
        int32_t dpi;
    } const cases[] = {
        {RESUNIT_NONE, 200, 0}, {RESUNIT_INCH, 200, 200}, {RESUNIT_CENTIMETER, 100, 254}};
    for (const Case& c : cases) {
        const std::string path = folder.file("r" + std::to_string(c.unit) + ".tif");
        writeTiff(
            path, 4, 4, 1, [](uint32_t, uint32_t, uint16_t) { return uint8_t{7}; },
            [&](TIFF* t) {
                TIFFSetField(t, TIFFTAG_XRESOLUTION, c.value);
                TIFFSetField(t, TIFFTAG_YRESOLUTION, c.value);
                TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, c.unit);
            });
        BitmapGuard read;
        ASSERT_EQ(kernelImageRead(path.c_str(), &read.bitmap), kResultOk);
        EXPECT_EQ(read.bitmap.xResolution, c.dpi) << c.unit;
        EXPECT_EQ(read.bitmap.yResolution, c.dpi) << c.unit;
    }
}

// PNM of maxval above 255 has two bytes a sample; each becomes its 8-bit
// level, with the note that says so.
TEST(ImageReaders, SixteenBitPnmIsReducedWithANote) {
    ScratchFolder folder;
    const std::string path = folder.file("deep.ppm");
    Bytes bytes = bytesOf("P6\n2 1\n65535\n");
    bytes.insert(bytes.end(),
                 {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x7F, 0xFF, 0xFF});
    writeFile(path, bytes);
    BitmapGuard read;
    int32_t notes = 0;
    ASSERT_EQ(kernelImageReadNoted(path.c_str(), 0, &read.bitmap, &notes), kResultOk);
    EXPECT_EQ(notes, kImageNoteReducedTo8Bits);
    EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 0, 0), 0xFF8000u);
    EXPECT_EQ(kernelBitmapPixelRgb(&read.bitmap, 1, 0), 0x0100FFu);
}

} // namespace
