// SPDX-License-Identifier: AGPL-3.0-or-later
// JPEG through libjpeg-turbo, colour or gray. Its errors arrive by longjmp:
// the buffers are made before setjmp.
#include "base/result.h"
#include "kernel/images/codec_libraries.h"
#include "kernel/images/image_writers.h"

#include <jpeglib.h>

#include <csetjmp>
#include <vector>

namespace kernel {

namespace {

// Compresses a bitmap to a JPEG stream one row at a time, each row converted by rowOf just before
// the library takes it. A library error jumps back to the setjmp in writeJpeg, which returns a
// write failure, and CompressGuard releases the compressor when the function is left. Warnings and
// trace messages end in this empty handler.
void onJpegMessage(j_common_ptr, int) {}

struct CompressGuard {
    jpeg_compress_struct info{};
    bool created = false;
    ~CompressGuard() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
    }
};

} // namespace

int32_t writeJpeg(FILE* file, const KernelBitmap* bitmap, ImageColor color, int32_t quality) {
    // JPEG has no palette and no 1-bit form: palettes go as colour, black
    // and white as gray.
    const ImageColor written =
        color == ImageColorGray || color == ImageColorMono ? ImageColorGray : ImageColorRgb;
    std::vector<uint8_t> row(rowBytes(bitmap, written));
    // Already the size rowOf asks for, so its resize allocates nothing once setjmp is armed.
    std::vector<uint8_t> scratch(static_cast<size_t>(bitmap->width) * 3);
    CompressGuard guard;
    JpegError error{};
    // jpeg_std_error fills in every handler, so the two overrides must follow it, and all of this
    // must precede jpeg_create_compress, which already reports through err.
    guard.info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    if (setjmp(error.jump)) {
        return kResultWriteFailed.code();
    }
    jpeg_create_compress(&guard.info);
    guard.created = true;
    jpeg_stdio_dest(&guard.info, file);
    guard.info.image_width = static_cast<JDIMENSION>(bitmap->width);
    guard.info.image_height = static_cast<JDIMENSION>(bitmap->height);
    guard.info.input_components = written == ImageColorGray ? 1 : 3;
    guard.info.in_color_space = written == ImageColorGray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and reset quality and density, so those two are set
    // afterwards.
    jpeg_set_defaults(&guard.info);
    jpeg_set_quality(&guard.info, quality, TRUE);
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0 && bitmap->xResolution <= 65535 &&
        bitmap->yResolution <= 65535) {
        // Unit 1 means dots per inch; the density fields have 16 bits, hence the limit of 65535.
        guard.info.density_unit = 1;
        guard.info.X_density = static_cast<UINT16>(bitmap->xResolution);
        guard.info.Y_density = static_cast<UINT16>(bitmap->yResolution);
    }
    jpeg_start_compress(&guard.info, TRUE);
    for (int32_t y = 0; y < bitmap->height; ++y) {
        rowOf(bitmap, y, written, row.data(), scratch);
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&guard.info, &pointer, 1);
    }
    jpeg_finish_compress(&guard.info);
    return kResultOk.code();
}

} // namespace kernel
