// SPDX-License-Identifier: AGPL-3.0-or-later
// TIFF through libtiff: bilevel and palette images keep their form, every
// other image is read through libtiff's RGBA interface.
#include "base/result.h"
#include "kernel/images/codec_libraries.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace kernel {

namespace {

// A resolution without a unit (RESUNIT_NONE) gives only the pixels'
// proportions, not their size: it counts as none.
int32_t resolutionOf(TIFF* tiff, ttag_t tag) {
    float value = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, tag, &value) || !(value > 0) || value > 100000) {
        return 0;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER) {
        return 0;
    }
    const double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
    return static_cast<int32_t>(std::lround(dpi));
}

// The most bytes of decoded samples that one byte of data can give, by
// compression: none exactly one; PackBits 64 (128 repeats in 2 bytes);
// LZW 4,096 (one 9- to 12-bit code gives at most a 4,096-byte string);
// Deflate 1,032; JPEG 512 (each 8 x 8 block needs at least a bit). 0 for
// the rest, which either bound rows, not bytes, or cannot be bounded.
uint64_t maxExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    case COMPRESSION_JPEG:
        return 512;
    default:
        return 0;
    }
}

// True when the directory's strips or tiles, as their byte counts and the
// file's length allow, can hold the picture it declares. Checked before
// anything is allocated for the picture, so that a small damaged file
// cannot make the reader take memory for a huge one.
bool dataCanHold(TIFF* tiff, uint32_t height, uint64_t fileBytes) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint32_t pieces = TIFFNumberOfStrips(tiff);
    uint64_t dataBytes = 0;
    for (uint32_t i = 0; i < pieces && dataBytes < fileBytes; ++i) {
        dataBytes += TIFFGetStrileByteCount(tiff, i);
    }
    dataBytes = std::min(dataBytes, fileBytes);
    if (compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
        compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4) {
        // Every fax row takes at least one bit, whatever its width.
        return height <= dataBytes * 8;
    }
    const uint64_t ratio = maxExpansion(compression);
    if (ratio == 0) {
        return true;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(TIFFScanlineSize64(tiff));
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    return rowBytes * height * planes <= dataBytes * ratio;
}

uint64_t fileLength(const char* path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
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

int32_t tiffOrientation(const char* path) {
    silenceLibtiff();
    TiffPtr tiff(TIFFOpen(path, "r"));
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (tiff) {
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    }
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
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
    if (!dataCanHold(tiff.get(), height, fileLength(path))) {
        return kResultNotOurFormat.code();
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    image.orientation = orientation;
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
        // Bilevel rows stay packed, the bitmap's own layout: an eighth of
        // the memory of a sample per pixel.
        const size_t packedBytes = (static_cast<size_t>(width) + 7) / 8;
        image.packedBits = bilevel ? 1 : 0;
        image.samples.resize(bilevel ? packedBytes * height : static_cast<size_t>(width) * height);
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
            if (bilevel) {
                // The bitmap has 1 for white, as PHOTOMETRIC_MINISBLACK does.
                uint8_t* out = image.samples.data() + static_cast<size_t>(y) * packedBytes;
                const uint8_t flip = photometric == PHOTOMETRIC_MINISBLACK ? 0x00 : 0xFF;
                for (size_t i = 0; i < packedBytes; ++i) {
                    out[i] = static_cast<uint8_t>(row[i] ^ flip);
                }
                if (width % 8 != 0) {
                    out[packedBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
                }
                continue;
            }
            uint8_t* out = image.samples.data() + static_cast<size_t>(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                const uint64_t bit = static_cast<uint64_t>(x) * bits;
                const int value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                out[x] = static_cast<uint8_t>(value);
            }
        }
        return kResultOk.code();
    }
    std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
    // Asked for in the file's own orientation, libtiff keeps the rows as
    // stored; orientUpright turns them, in all eight orientations.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), orientation, 1)) {
        return kResultNotOurFormat.code();
    }
    if (bits == 16) {
        image.notes |= kImageNoteReducedTo8Bits;
    }
    if (photometric == PHOTOMETRIC_SEPARATED) {
        image.notes |= kImageNoteCmykConverted;
    }
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) &&
        extraCount > 0 && extraKinds != nullptr &&
        (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        image.notes |= kImageNoteTransparencyComposed;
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
