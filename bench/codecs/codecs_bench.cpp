// SPDX-License-Identifier: AGPL-3.0-or-later
// Encoded size and time of every codec on a 2550 x 3300 text-like 1-bit
// page and a 2550 x 3300 photo-like 24-bit page (300 dpi letter size).
// With an output folder it also writes the pages for the peer tools of
// run.sh: text.tif (uncompressed), text.png (1-bit), photo.jpg (baseline,
// quality 75) and photo.ppm.
//
//   codecs_bench [output folder]
#include "base/result.h"
#include "companions/codecs/fax_codec.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/jbig2_codec.h"
#include "companions/codecs/jpeg_codec.h"
#include "companions/codecs/lzw_codec.h"
#include "test_images.h"

#include <png.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using codectest::PackedImage;

namespace {

// Builds synthetic pages in memory, runs each codec over them through measure() and prints size,
// ratio and time with report(). The codecs are wrapped in lambdas of one common signature, so that
// measure() can time them all alike. Text and scan pages go through the 1-bit codecs, the photo
// through JPEG and 24-bit LZW. Only when a folder is given are pages written out, after the timing
// is finished; the JPEG file reuses the stream kept from the baseline measurement.
constexpr int32_t kWidth = 2550, kHeight = 3300;

// A default Measure, all zero, is also what measure() gives when a coder fails.
struct Measure {
    size_t bytes = 0;
    double milliseconds = 0;
};

// Best of three runs.
Measure measure(const std::function<Result(codecs::CodecRows&, codecs::CodecOutput&)>& coder,
                const PackedImage& image, codecs::CodecBuffer* keep = nullptr) {
    Measure best;
    for (int run = 0; run < 3; ++run) {
        // Rows and sink are made anew for each run, so that every run reads from the first row
        // into an empty buffer; both are set up before the clock starts.
        codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
        codecs::CodecBuffer sink;
        const auto start = std::chrono::steady_clock::now();
        if (!coder(rows, sink).ok()) {
            std::fprintf(stderr, "coder failed\n");
            return {};
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // The first run has to be taken unconditionally: best starts at 0 ms, which no measured
        // time could beat.
        if (run == 0 || ms < best.milliseconds) {
            best.milliseconds = ms;
        }
        // Read before the sink may be moved away below.
        best.bytes = sink.bytes().size();
        // One copy of the stream is enough, so only the first run hands its buffer over.
        if (keep != nullptr && run == 0) {
            *keep = std::move(sink);
        }
    }
    return best;
}

void report(const char* page, const char* kind, const Measure& m, size_t raw) {
    // The ratio is coded size over raw size: 0.250 means a quarter of the raw bytes.
    std::printf("%-6s %-22s %10zu bytes  %6.3f of raw  %8.1f ms\n", page, kind, m.bytes,
                double(m.bytes) / double(raw), m.milliseconds);
}

bool writeTiff(const std::string& path, const PackedImage& page) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Ink is a 1 bit in these pages, so 0 has to be declared as white.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    bool ok = true;
    for (int32_t y = 0; y < page.height && ok; ++y) {
        // The cast is there because libtiff takes a non-const row pointer. A failed row ends the
        // loop, and the file is still closed below.
        ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(page.row(y)), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool writePng(const std::string& path, const PackedImage& page) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then gives a nonzero
    // value. Errors in the calls below therefore end up in this cleanup.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, page.width, page.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG keeps resolution in pixels per metre: 300 dpi / 0.0254 = 11811, rounded.
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_set_invert_mono(png); // ink is 1 here, black is 0 in a gray PNG
    for (int32_t y = 0; y < page.height; ++y) {
        png_write_row(png, page.row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a late write error shows up here.
    return std::fclose(file) == 0;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                const std::string& head = {}) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
              std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even when a write has failed.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    const PackedImage text = codectest::textPage(kWidth, kHeight, 2024);
    const PackedImage photo = codectest::photoPicture(kWidth, kHeight, 2024);
    // The JPEG coder is given blue, green, red rows, while LZW and the PPM file use the unswapped
    // picture.
    const PackedImage photoBgr = codectest::swappedRedBlue(photo);
    const size_t textRaw = text.bytes.size(), photoRaw = photo.bytes.size();

    using codecs::CodecOutput;
    using codecs::CodecRows;
    // Gives a coder for the chosen mode. The inner lambda captures mode by value because it
    // outlives this call.
    auto fax = [](codecs::FaxMode mode) {
        return [mode](CodecRows& r, CodecOutput& s) {
            return codecs::encodeFax({kWidth, kHeight, 300, mode}, r, s);
        };
    };
    const auto jbig2Generic = [](CodecRows& r, CodecOutput& s) {
        return codecs::encodeJbig2({kWidth, kHeight, 300, 300}, r, s);
    };
    auto lzw = [](int32_t bitsPerPixel) {
        return [bitsPerPixel](CodecRows& r, CodecOutput& s) {
            return codecs::encodeLzw(kWidth, kHeight, bitsPerPixel, r, s);
        };
    };
    const Measure g3 = measure(fax(codecs::FaxMode::group3OneD), text);
    const Measure g32d = measure(fax(codecs::FaxMode::group3TwoD), text);
    const Measure g4 = measure(fax(codecs::FaxMode::group4), text);
    const Measure jbig2 = measure(jbig2Generic, text);
    const Measure lzwText = measure(lzw(1), text);
    std::printf("text page %d x %d, 1 bit, %zu bytes raw\n", kWidth, kHeight, textRaw);
    report("text", "CCITT G3 1-D (66)", g3, textRaw);
    report("text", "CCITT G3 2-D (67)", g32d, textRaw);
    report("text", "CCITT G4 (68)", g4, textRaw);
    report("text", "JBIG2 generic (183)", jbig2, textRaw);
    report("text", "LZW 1 bit (178)", lzwText, textRaw);
    std::printf("JBIG2 / G4 size: %.3f (target at most 0.8); JBIG2 / G4 time: %.2f\n",
                double(jbig2.bytes) / double(g4.bytes), jbig2.milliseconds / g4.milliseconds);

    // The scan page has the text page's width, height and depth, so textRaw serves as its raw size
    // too.
    const PackedImage scan = codectest::scannedPage(kWidth, kHeight, 2024);
    const Measure scanG4 = measure(fax(codecs::FaxMode::group4), scan);
    const Measure scanJbig2 = measure(jbig2Generic, scan);
    std::printf("scan-like page (ragged edges, specks), 1 bit\n");
    report("scan", "CCITT G4 (68)", scanG4, textRaw);
    report("scan", "JBIG2 generic (183)", scanJbig2, textRaw);
    std::printf("JBIG2 / G4 size: %.3f; JBIG2 / G4 time: %.2f\n",
                double(scanJbig2.bytes) / double(scanG4.bytes),
                scanJbig2.milliseconds / scanG4.milliseconds);

    auto jpeg = [](codecs::JpegSubformat subformat) {
        return [subformat](CodecRows& r, CodecOutput& s) {
            return codecs::encodeJpeg({kWidth, kHeight, codecs::JpegInput::blueGreenRed, subformat,
                                       codecs::jpegQualityForValue(2, subformat)},
                                      r, s);
        };
    };
    codecs::CodecBuffer baselineStream;
    const Measure baseline =
        measure(jpeg(codecs::JpegSubformat::baseline), photoBgr, &baselineStream);
    const Measure progressive = measure(jpeg(codecs::JpegSubformat::progressive), photoBgr);
    const Measure high = measure(jpeg(codecs::JpegSubformat::highQuality), photoBgr);
    const Measure lzwPhoto = measure(lzw(24), photo);
    std::printf("photo page %d x %d, 24 bits, %zu bytes raw\n", kWidth, kHeight, photoRaw);
    report("photo", "JPEG baseline (10) q2", baseline, photoRaw);
    report("photo", "JPEG progressive (23) q2", progressive, photoRaw);
    report("photo", "JPEG high (21) q2", high, photoRaw);
    report("photo", "LZW 24 bits (178)", lzwPhoto, photoRaw);

    if (argc > 1) {
        const std::string folder = argv[1];
        // Binary PPM header: magic number, width and height, largest sample value; the pixel bytes
        // follow directly.
        const std::string ppmHead =
            "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        // The first file that fails skips the remaining ones and makes the program exit with 1.
        if (!writeTiff(folder + "/text.tif", text) || !writePng(folder + "/text.png", text) ||
            !writeBytes(folder + "/photo.jpg", baselineStream.bytes()) ||
            !writeBytes(folder + "/photo.ppm", photo.bytes, ppmHead)) {
            std::fprintf(stderr, "cannot write the pages into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
