// TIFF through libtiff: bilevel and palette images keep their form, every
// other image is read through libtiff's RGBA interface.
#include "filter/abi/result.h"
#include "kernel/decoded_image.h"
#include "kernel/host_api.h"

#include <tiffio.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kernel {

namespace {

// Runs on every return path once a handle is open; unique_ptr skips it for a null one.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

void quietHandler(const char*, const char*, va_list) {}

// The handlers are global to libtiff, so this also quiets other users of the library in the
// process. The static initializer runs once, even when several threads arrive together.
void silenceLibtiff() {
    static const bool done = [] {
        TIFFSetWarningHandler(quietHandler);
        TIFFSetErrorHandler(quietHandler);
        return true;
    }();
    (void)done;
}

// Gives whole dots per inch, or 0 when the tag is missing or unusable. Any unit other than
// centimetres counts as inches: 118.11 per centimetre becomes 299.9994 and rounds to 300.
int32_t resolutionOf(TIFF* tiff, ttag_t tag) {
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    // Written as !(value > 0) so that NaN is turned away too. The upper bound keeps the rounded
    // result well inside int32_t.
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0) || value > 100000) {
        return 0;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return static_cast<int32_t>(std::lround(dpi));
}

} // namespace

int32_t readTiff(const char* path, DecodedImage& image) {
    silenceLibtiff();
    TiffPtr tiff(TIFFOpen(path, "r"));
    if (!tiff) {
        return kResultNotOurFormat;
    }
    uint32_t width = 0, height = 0;
    // These values stand when a tag is absent; photometric has no other fallback, because it is
    // read with the plain TIFFGetField.
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return kResultNotOurFormat;
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // Four channels are checked because the general path below needs a 32-bit raster. This comes
    // before any allocation and bounds width * height for both paths: 16384 x 16384 x 4 is exactly
    // the limit and still passes.
    if (checkImageSize(width, height, 4) < 1) {
        return kResultInvalidRequest;
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.xResolution = resolutionOf(tiff.get(), TIFFTAG_XRESOLUTION);
    image.yResolution = resolutionOf(tiff.get(), TIFFTAG_YRESOLUTION);

    const bool bilevel =
        bits == 1 && samples == 1 &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // The colour map is fetched last in the condition, so red, green and blue are set whenever
    // palette is true. The arrays belong to libtiff and last only as long as the handle.
    const bool palette = photometric == PHOTOMETRIC_PALETTE && samples == 1 &&
                         (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                         TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue);
    if (bilevel || palette) {
        const tmsize_t scanline = TIFFScanlineSize(tiff.get());
        // The unpacking loop indexes row by bit position, so a scanline too short for width
        // samples must be refused here. Ten 4-bit pixels need 40 bits, so 5 bytes are enough and 4
        // are not.
        if (scanline <= 0 ||
            static_cast<uint64_t>(scanline) * 8 < static_cast<uint64_t>(width) * bits) {
            return kResultNotOurFormat;
        }
        std::vector<uint8_t> row(static_cast<size_t>(scanline));
        image.kind = bilevel ? SampleKind::Bilevel : SampleKind::Palette;
        image.samples.resize(static_cast<size_t>(width) * height);
        if (palette) {
            for (int i = 0; i < (1 << bits); ++i) {
                // TIFF colour map entries have 16 bits; the high byte of each is kept, so 0xFFFF
                // becomes 0xFF.
                image.palette.push_back(static_cast<uint32_t>(red[i] >> 8) << 16 |
                                        static_cast<uint32_t>(green[i] >> 8) << 8 | (blue[i] >> 8));
            }
        }
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) {
                return kResultNotOurFormat;
            }
            uint8_t* out = image.samples.data() + static_cast<size_t>(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                // The depth is 1, 2, 4 or 8 here, so a sample never crosses a byte. At 4 bits, x =
                // 3 gives bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half.
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                const int value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // Bilevel samples must come out as 1 for white. With MINISBLACK the value passes
                // unchanged; with MINISWHITE, 1 gives (true == false) = 0 and 0 gives 1. Palette
                // indexes are stored as they are.
                out[x] = bilevel ? static_cast<uint8_t>((value == 1) ==
                                                        (photometric == PHOTOMETRIC_MINISBLACK))
                                 : static_cast<uint8_t>(value);
            }
        }
        return kResultOk;
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
    // The orientation argument puts the top row first, as DecodedImage needs. The final 1 makes
    // libtiff stop at the first error, so a damaged image fails instead of arriving partly filled.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT,
                                   1)) {
        return kResultNotOurFormat;
    }
    image.kind = SampleKind::Rgb;
    image.samples.resize(rgba.size() * 3);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        // Adding 255 - a supplies the white that shows through. Half-transparent red with a = 128
        // arrives as (128, 0, 0) and becomes (255, 127, 127); an opaque pixel is unchanged.
        const uint32_t a = TIFFGetA(p);
        // Compose on white (the samples are premultiplied by libtiff).
        image.samples[3 * i] = static_cast<uint8_t>(TIFFGetR(p) + (255 - a));
        image.samples[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(p) + (255 - a));
        image.samples[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(p) + (255 - a));
    }
    return kResultOk;
}

int32_t writeTiff(const char* path, const KernelBitmap* bitmap) {
    silenceLibtiff();
    // Mode "w" empties an existing file at once, so a later failure does not bring the old
    // contents back.
    TiffPtr tiff(TIFFOpen(path, "w"));
    if (!tiff) {
        return kResultCannotCreate;
    }
    const auto width = static_cast<uint32_t>(bitmap->width);
    const auto height = static_cast<uint32_t>(bitmap->height);
    const bool paletted = bitmap->bitsPerPixel <= 8;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Puts the whole image in a single strip.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, height);
    // Both values must be known; otherwise no resolution tag is written, and resolutionOf gives 0
    // when the file is read back.
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0) {
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, static_cast<float>(bitmap->xResolution));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, static_cast<float>(bitmap->yResolution));
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint8_t> row;
    if (paletted) {
        const int bits = bitmap->bitsPerPixel;
        // The depth has to be set before the colour map, because libtiff takes the map's length
        // from it: 1 << bits entries per colour.
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        std::vector<uint16_t> red(1u << bits), green(1u << bits), blue(1u << bits);
        const uint8_t* entries = kernelBitmapPaletteEntries(bitmap);
        for (size_t i = 0; i < red.size(); ++i) {
            // Entries are stored blue, green, red, 0, hence offset 2 for red. Multiplying by 257
            // spreads a byte over 16 bits (255 gives 65535, 0x80 gives 0x8080), and the reader's
            // shift by 8 restores it exactly.
            red[i] = static_cast<uint16_t>(entries[4 * i + 2] * 257);
            green[i] = static_cast<uint16_t>(entries[4 * i + 1] * 257);
            blue[i] = static_cast<uint16_t>(entries[4 * i] * 257);
        }
        TIFFSetField(tiff.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        // Counts only the bytes that hold pixels, without the bitmap's 32-bit row padding: 10
        // pixels at 1 bit take 2 bytes, not 4.
        row.resize((static_cast<size_t>(width) * bits + 7) / 8);
    } else {
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        row.resize(static_cast<size_t>(width) * 3);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* stored = kernelBitmapRowAt(bitmap, static_cast<int32_t>(y));
        if (paletted) {
            // The copy gives libtiff a writable buffer while the caller's bitmap stays untouched.
            std::copy(stored, stored + row.size(), row.begin());
        } else {
            kernelBitmapRowRgb(bitmap, static_cast<int32_t>(y), row.data());
        }
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0) {
            return kResultWriteFailed;
        }
    }
    // TIFFClose returns nothing, so flushing here is what lets a late write error reach the
    // caller.
    return TIFFFlush(tiff.get()) ? kResultOk : kResultWriteFailed;
}

} // namespace kernel
