// PNG through libpng, which reports errors by longjmp: the buffers are
// sized before setjmp and nothing with a destructor is made after it.
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/image_writers.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

namespace kernel {

namespace {

// Frees whatever libpng has handed over on every return from writePng. It is built before setjmp,
// so the jump back from an error skips no destructor. Either pointer may still be null when an
// early return ends the function.
struct PngWriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteGuard() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// Replaces libpng's default handler, which would print warnings to stderr.
void silentWarning(png_structp, png_const_charp) {}

// libpng requires that an error handler does not return, so this one jumps to the setjmp in
// writePng with the value 1.
[[noreturn]] void silentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

} // namespace

int32_t writePng(FILE* file, const KernelBitmap* bitmap, ImageColor color) {
    const int32_t width = bitmap->width;
    const int32_t height = bitmap->height;
    std::vector<uint8_t> row(rowBytes(bitmap, color));
    std::vector<uint8_t> scratch(static_cast<size_t>(width) * 3);
    std::vector<png_color> palette;
    if (color == ImageColorAsBitmap) {
        const uint8_t* entries = kernelBitmapPaletteEntries(bitmap);
        for (int i = 0; i < (1 << bitmap->bitsPerPixel); ++i) {
            // The entries take four bytes each with blue first, while png_color wants red first:
            // entry 1 comes from bytes 6, 5 and 4. At 4 bits per pixel 16 entries are read.
            palette.push_back(png_color{entries[4 * i + 2], entries[4 * i + 1], entries[4 * i]});
        }
    }
    // Any color not named below is written as 8-bit RGB.
    int depth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    if (color == ImageColorAsBitmap) {
        depth = bitmap->bitsPerPixel;
        colorType = PNG_COLOR_TYPE_PALETTE;
    } else if (color == ImageColorGray) {
        colorType = PNG_COLOR_TYPE_GRAY;
    } else if (color == ImageColorMono) {
        depth = 1;
        colorType = PNG_COLOR_TYPE_GRAY;
    }
    PngWriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
    if (guard.png == nullptr) {
        return kResultNoMemory;
    }
    guard.info = png_create_info_struct(guard.png);
    if (guard.info == nullptr) {
        return kResultNoMemory;
    }
    // setjmp gives 0 when first called; a libpng error in the calls below comes back here with 1,
    // and the return lets the guard free both structs.
    if (setjmp(png_jmpbuf(guard.png))) {
        return kResultWriteFailed;
    }
    png_init_io(guard.png, file);
    png_set_IHDR(guard.png, guard.info, static_cast<png_uint_32>(width),
                 static_cast<png_uint_32>(height), depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(guard.png, guard.info, palette.data(), static_cast<int>(palette.size()));
    }
    // pHYs counts pixels per metre, so dots per inch are divided by 0.0254: 300 becomes 11811. The
    // chunk is left out unless both resolutions are positive.
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0) {
        png_set_pHYs(guard.png, guard.info,
                     static_cast<png_uint_32>(std::lround(bitmap->xResolution / 0.0254)),
                     static_cast<png_uint_32>(std::lround(bitmap->yResolution / 0.0254)),
                     PNG_RESOLUTION_METER);
    }
    // Header, palette and resolution must be set before this call, which writes them out; the
    // inversion of the rows is set after it and before the first row.
    png_write_info(guard.png, guard.info);
    if (color == ImageColorMono) {
        png_set_invert_mono(guard.png); // the rows have 1 for black, PNG gray 1 for white
    }
    for (int32_t y = 0; y < height; ++y) {
        rowOf(bitmap, y, color, row.data(), scratch);
        png_write_row(guard.png, row.data());
    }
    // Ends the PNG stream with no further metadata; the file stays open for the caller.
    png_write_end(guard.png, nullptr);
    return kResultOk;
}

} // namespace kernel
