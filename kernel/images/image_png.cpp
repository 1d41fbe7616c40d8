// SPDX-License-Identifier: AGPL-3.0-or-later
// PNG through libpng. libpng reports errors by longjmp: nothing with a
// destructor may live between setjmp and the calls that can jump, so the
// buffers are sized and allocated before the decoding starts.
#include "base/result.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace kernel {

namespace {

// Declared before setjmp in readPng, so every return, the one after a jump included, frees what
// libpng allocated. A null png is accepted by png_destroy_read_struct.
struct PngReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadGuard() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

void silentWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return. This one jumps to the setjmp in readPng
// without printing a message.
[[noreturn]] void silentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// An inch is 0.0254 m: 11811 pixels per metre give 299.9994, rounded to 300.
int32_t dpiFromPixelsPerMetre(png_uint_32 perMetre) {
    return static_cast<int32_t>(std::lround(perMetre * 0.0254));
}

// Deflate makes at most 1,032 bytes of each byte it is given (258-byte
// matches in codes of a bit or two), so no PNG can hold more data than
// this many times its own length.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The file's length from the current position on; 0 when it cannot be had.
uint64_t bytesLeft(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const long end = std::ftell(file);
    if (end < here || std::fseek(file, here, SEEK_SET) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(end - here);
}

} // namespace

int32_t readPng(FILE* file, DecodedImage& image) {
    const uint64_t fileBytes = bytesLeft(file);
    PngReadGuard guard;
    guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (guard.png == nullptr) {
        return kResultNoMemory.code();
    }
    guard.info = png_create_info_struct(guard.png);
    if (guard.info == nullptr) {
        return kResultNoMemory.code();
    }
    png_set_user_limits(guard.png, 1u << 20, 1u << 20);
    std::vector<png_bytep> rows; // declared before setjmp: a jump must not skip its destructor
    if (setjmp(png_jmpbuf(guard.png))) {
        return kResultNotOurFormat.code();
    }
    png_init_io(guard.png, file);
    png_read_info(guard.png, guard.info);
    const png_uint_32 width = png_get_image_width(guard.png, guard.info);
    const png_uint_32 height = png_get_image_height(guard.png, guard.info);
    const int colorType = png_get_color_type(guard.png, guard.info);
    const int depth = png_get_bit_depth(guard.png, guard.info);

    const int channelsInFile = png_get_channels(guard.png, guard.info);
    // The filtered rows (a filter byte each) that the compressed data must
    // hold: a file too short for them is damaged, and is refused before
    // anything is allocated for its declared size.
    const uint64_t filteredRowBytes =
        (static_cast<uint64_t>(width) * channelsInFile * depth + 7) / 8 + 1;
    if (filteredRowBytes * height > kDeflateMaxRatio * fileBytes) {
        return kResultNotOurFormat.code();
    }
    if (depth == 16) {
        png_set_scale_16(guard.png); // rounded to the nearest 8-bit level
        image.notes |= kImageNoteReducedTo8Bits;
    }
    if ((colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
        png_get_valid(guard.png, guard.info, PNG_INFO_tRNS)) {
        image.notes |= kImageNoteTransparencyComposed;
    }
    SampleKind kind = SampleKind::Rgb;
    bool packed = false;
    int paletteCount = 0;
    png_colorp pngPalette = nullptr;
    if (colorType == PNG_COLOR_TYPE_PALETTE &&
        !png_get_valid(guard.png, guard.info, PNG_INFO_tRNS)) {
        png_get_PLTE(guard.png, guard.info, &pngPalette, &paletteCount);
        kind = SampleKind::Palette;
        png_set_packing(guard.png);
    } else if (colorType == PNG_COLOR_TYPE_GRAY &&
               !png_get_valid(guard.png, guard.info, PNG_INFO_tRNS)) {
        kind = depth == 1 ? SampleKind::Bilevel : SampleKind::Gray;
        if (depth == 1) {
            packed = true; // kept as libpng gives it: the bitmap's own layout
        } else if (depth < 8) {
            png_set_expand_gray_1_2_4_to_8(guard.png);
        }
    } else {
        // Everything else becomes RGB; alpha is composed on white.
        png_set_expand(guard.png);
        png_set_gray_to_rgb(guard.png);
        png_color_16 white{0, 255, 255, 255, 255};
        png_set_background(guard.png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_interlace_handling(guard.png);
    png_read_update_info(guard.png, guard.info);
    const int channels = kind == SampleKind::Rgb ? 3 : 1;
    const size_t rowBytes =
        packed ? (static_cast<size_t>(width) + 7) / 8 : static_cast<size_t>(width) * channels;
    if (checkImageSize(width, height, channels) < 1 ||
        png_get_rowbytes(guard.png, guard.info) != rowBytes) {
        return kResultInvalidRequest.code();
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.kind = kind;
    image.packedBits = packed ? 1 : 0;
    image.samples.resize(rowBytes * height);
    for (int i = 0; i < paletteCount; ++i) {
        image.palette.push_back(static_cast<uint32_t>(pngPalette[i].red) << 16 |
                                static_cast<uint32_t>(pngPalette[i].green) << 8 |
                                pngPalette[i].blue);
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = image.samples.data() + static_cast<size_t>(y) * rowBytes;
    }
    png_read_image(guard.png, rows.data());
    png_read_end(guard.png, nullptr);
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = 0;
    if (png_get_pHYs(guard.png, guard.info, &xPerMetre, &yPerMetre, &unit) &&
        unit == PNG_RESOLUTION_METER) {
        image.xResolution = dpiFromPixelsPerMetre(xPerMetre);
        image.yResolution = dpiFromPixelsPerMetre(yPerMetre);
    }
    if (kind == SampleKind::Palette) {
        for (uint8_t& index : image.samples) {
            if (index >= paletteCount) {
                index = 0;
            }
        }
    }
    return kResultOk.code();
}

} // namespace kernel
