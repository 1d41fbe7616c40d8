// TIFF through libtiff: bilevel and palette images keep their form, every
// other image is read through libtiff's RGBA interface.
#include "base/result.h"
#include "kernel/images/codec_libraries.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <tiffio.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace kernel {

namespace {

int32_t resolutionOf(TIFF* tiff, ttag_t tag) {
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0) || value > 100000) {
        return 0;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return static_cast<int32_t>(std::lround(dpi));
}

} // namespace

int32_t countTiffPages(const char* path) {
    silenceLibtiff();
    TiffPtr tiff(TIFFOpen(path, "r"));
    if (!tiff) {
        return 0;
    }
    // TIFFNumberOfDirectories stops at a loop in the directory chain.
    const tdir_t count = TIFFNumberOfDirectories(tiff.get());
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t readTiff(const char* path, int32_t page, DecodedImage& image) {
    silenceLibtiff();
    TiffPtr tiff(TIFFOpen(path, "r"));
    if (!tiff || page < 0 || !TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(page))) {
        return kResultNotOurFormat.code();
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        return kResultNotOurFormat.code();
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    if (checkImageSize(width, height, 4) < 1) {
        return kResultInvalidRequest.code();
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.xResolution = resolutionOf(tiff.get(), TIFFTAG_XRESOLUTION);
    image.yResolution = resolutionOf(tiff.get(), TIFFTAG_YRESOLUTION);

    const bool bilevel =
        bits == 1 && samples == 1 &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    const bool palette = photometric == PHOTOMETRIC_PALETTE && samples == 1 &&
                         (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                         TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue);
    if (bilevel || palette) {
        const tmsize_t scanline = TIFFScanlineSize(tiff.get());
        if (scanline <= 0 ||
            static_cast<uint64_t>(scanline) * 8 < static_cast<uint64_t>(width) * bits) {
            return kResultNotOurFormat.code();
        }
        std::vector<uint8_t> row(static_cast<size_t>(scanline));
        image.kind = bilevel ? SampleKind::Bilevel : SampleKind::Palette;
        image.samples.resize(static_cast<size_t>(width) * height);
        if (palette) {
            for (int i = 0; i < (1 << bits); ++i) {
                image.palette.push_back(static_cast<uint32_t>(red[i] >> 8) << 16 |
                                        static_cast<uint32_t>(green[i] >> 8) << 8 | (blue[i] >> 8));
            }
        }
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) {
                return kResultNotOurFormat.code();
            }
            uint8_t* out = image.samples.data() + static_cast<size_t>(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                const int value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                out[x] = bilevel ? static_cast<uint8_t>((value == 1) ==
                                                        (photometric == PHOTOMETRIC_MINISBLACK))
                                 : static_cast<uint8_t>(value);
            }
        }
        return kResultOk.code();
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT,
                                   1)) {
        return kResultNotOurFormat.code();
    }
    image.kind = SampleKind::Rgb;
    image.samples.resize(rgba.size() * 3);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        const uint32_t a = TIFFGetA(p);
        // Compose on white (the samples are premultiplied by libtiff).
        image.samples[3 * i] = static_cast<uint8_t>(TIFFGetR(p) + (255 - a));
        image.samples[3 * i + 1] = static_cast<uint8_t>(TIFFGetG(p) + (255 - a));
        image.samples[3 * i + 2] = static_cast<uint8_t>(TIFFGetB(p) + (255 - a));
    }
    return kResultOk.code();
}

} // namespace kernel
