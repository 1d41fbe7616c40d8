// SPDX-License-Identifier: AGPL-3.0-or-later
// PNG through libpng, which reports errors by longjmp: the buffers are
// sized before setjmp and nothing with a destructor is made after it.
#include "base/result.h"
#include "kernel/images/image_writers.h"
#include <pdffilter/kernel.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace kernel {

namespace {

// Writes a bitmap as a PNG stream. writePng prepares the row buffers, the palette and the libpng
// structs, then passes them to writeImage, which sends header, rows and end in the order libpng
// needs. An error there goes through silentError back to the setjmp in writeImage, which returns
// normally, so this guard and the vectors in writePng are still destroyed.
struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

void silentWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return, so this one leaves by the jump.
[[noreturn]] void silentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// What the image header says, fixed before libpng may jump back.
struct PngLayout {
    int depth;
    int colorType;
};

// Indexed images keep the bitmap's own depth, because rowOf copies their packed indices unchanged.
PngLayout layoutOf(const KernelBitmap* bitmap, ImageColor color) {
    switch (color) {
    case ImageColorAsBitmap:
        return {bitmap->bitsPerPixel, PNG_COLOR_TYPE_PALETTE};
    case ImageColorMono:
        return {1, PNG_COLOR_TYPE_GRAY};
    case ImageColorGray:
        return {8, PNG_COLOR_TYPE_GRAY};
    case ImageColorRgb:
        break;
    }
    return {8, PNG_COLOR_TYPE_RGB};
}

// The part that libpng may leave by longjmp: everything it uses is made
// by the caller.
int32_t writeImage(png_structp png, png_infop info, FILE* file, const KernelBitmap* bitmap,
                   ImageColor color, const PngLayout& layout, std::vector<png_color>& palette,
                   std::vector<uint8_t>& row, std::vector<uint8_t>& scratch) {
    // The jump target is valid only while this function is active, so all the writing calls stay
    // inside it.
    if (setjmp(png_jmpbuf(png))) {
        return kResultWriteFailed.code();
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap->width),
                 static_cast<png_uint_32>(bitmap->height), layout.depth, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Filled only for indexed output. PLTE has to follow IHDR, whose depth limits the entries: 16
    // at 4 bits.
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // PNG stores pixels per metre: 300 dpi becomes 11811. Without both resolutions the chunk is
    // left out.
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(bitmap->xResolution / 0.0254)),
                     static_cast<png_uint_32>(std::lround(bitmap->yResolution / 0.0254)),
                     PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    if (color == ImageColorMono) {
        png_set_invert_mono(png); // the rows have 1 for black, PNG gray 1 for white
    }
    for (int32_t y = 0; y < bitmap->height; ++y) {
        rowOf(bitmap, y, color, row.data(), scratch);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return kResultOk.code();
}

} // namespace

int32_t writePng(FILE* file, const KernelBitmap* bitmap, ImageColor color) {
    std::vector<uint8_t> row(rowBytes(bitmap, color));
    // Sized as rowOf needs it, so no allocation happens where a longjmp could skip the cleanup.
    std::vector<uint8_t> scratch(static_cast<size_t>(bitmap->width) * 3);
    std::vector<png_color> palette;
    if (color == ImageColorAsBitmap) {
        const uint8_t* entries = kernelBitmapPaletteEntries(bitmap);
        for (int i = 0; i < (1 << bitmap->bitsPerPixel); ++i) {
            // Entries take four bytes with blue first, while png_color starts with red; the fourth
            // byte is not used. Entry 1 reads bytes 6, 5 and 4.
            palette.push_back(png_color{entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]});
        }
    }
    const PngLayout layout = layoutOf(bitmap, color);
    PngWriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (guard.png == nullptr) {
        return kResultNoMemory.code();
    }
    guard.info = png_create_info_struct(guard.png);
    // The guard already owns the write struct here and frees it without an info struct.
    if (guard.info == nullptr) {
        return kResultNoMemory.code();
    }
    return writeImage(guard.png, guard.info, file, bitmap, color, layout, palette, row, scratch);
}

} // namespace kernel
