// SPDX-License-Identifier: AGPL-3.0-or-later
// JPEG through libjpeg-turbo. Its errors arrive by longjmp: buffers with
// destructors are declared before setjmp.
#include "base/result.h"
#include "kernel/images/codec_libraries.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <jpeglib.h>
// jerror.h needs jpeglib.h first.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kernel {

namespace {

// Warnings are ignored but one: data that ends before the image does. libjpeg
// would fill the rest of the image with gray and report success, so that a
// few kilobytes declaring a huge image would become a huge page; such a file
// is damaged.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
    }
}

struct DecompressGuard {
    jpeg_decompress_struct info{};
    bool created = false;
    ~DecompressGuard() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// The density in dots per inch: the JFIF unit 1 is inches, 2 centimetres;
// 0 gives only the pixels' proportions.
void densityOf(const jpeg_decompress_struct& info, int32_t& x, int32_t& y) {
    if (info.density_unit == 1) {
        x = info.X_density;
        y = info.Y_density;
    } else if (info.density_unit == 2) {
        x = static_cast<int32_t>(info.X_density * 2.54 + 0.5);
        y = static_cast<int32_t>(info.Y_density * 2.54 + 0.5);
    }
}

// The orientation of the Exif block among the saved APP1 markers.
int32_t orientationOfMarkers(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr;
         marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
            std::memcmp(marker->data, "Exif\0\0", 6) == 0) {
            return exifOrientation(marker->data, marker->data_length);
        }
    }
    return 1;
}

} // namespace

int32_t readJpeg(FILE* file, DecodedImage& image) {
    DecompressGuard guard;
    JpegError error{};
    guard.info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    std::vector<uint8_t> cmykRow; // declared before setjmp: a jump must not skip its destructor
    if (setjmp(error.jump)) {
        return kResultNotOurFormat.code();
    }
    jpeg_create_decompress(&guard.info);
    guard.created = true;
    jpeg_stdio_src(&guard.info, file);
    jpeg_save_markers(&guard.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&guard.info, TRUE);
    const bool gray = guard.info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk =
        guard.info.jpeg_color_space == JCS_CMYK || guard.info.jpeg_color_space == JCS_YCCK;
    guard.info.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    const int channels = gray ? 1 : 3;
    if (checkImageSize(guard.info.image_width, guard.info.image_height, channels) < 1) {
        return kResultInvalidRequest.code();
    }
    image.orientation = orientationOfMarkers(guard.info);
    jpeg_start_decompress(&guard.info);
    image.width = static_cast<int32_t>(guard.info.output_width);
    image.height = static_cast<int32_t>(guard.info.output_height);
    image.kind = gray ? SampleKind::Gray : SampleKind::Rgb;
    image.samples.resize(static_cast<size_t>(image.width) * image.height * channels);
    if (cmyk) {
        cmykRow.resize(static_cast<size_t>(image.width) * 4);
        image.notes |= kImageNoteCmykConverted;
    }
    // Adobe's CMYK files hold inverted samples, and libjpeg passes them on.
    const bool inverted = guard.info.saw_Adobe_marker != 0;
    while (guard.info.output_scanline < guard.info.output_height) {
        uint8_t* out = image.samples.data() +
                       static_cast<size_t>(guard.info.output_scanline) * image.width * channels;
        JSAMPROW row = cmyk ? cmykRow.data() : out;
        jpeg_read_scanlines(&guard.info, &row, 1);
        if (cmyk) {
            for (int32_t x = 0; x < image.width; ++x) {
                cmykToRgb(&cmykRow[4 * static_cast<size_t>(x)], inverted,
                          out + 3 * static_cast<size_t>(x));
            }
        }
    }
    densityOf(guard.info, image.xResolution, image.yResolution);
    jpeg_finish_decompress(&guard.info);
    return kResultOk.code();
}

int32_t jpegOrientation(FILE* file) {
    DecompressGuard guard;
    JpegError error{};
    guard.info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    if (setjmp(error.jump)) {
        return 1;
    }
    jpeg_create_decompress(&guard.info);
    guard.created = true;
    jpeg_stdio_src(&guard.info, file);
    jpeg_save_markers(&guard.info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&guard.info, TRUE);
    return orientationOfMarkers(guard.info);
}

int32_t readJpegHeader(FILE* file, int32_t& xResolution, int32_t& yResolution,
                       int32_t& components) {
    DecompressGuard guard;
    JpegError error{};
    guard.info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    if (setjmp(error.jump)) {
        return kResultNotOurFormat.code();
    }
    jpeg_create_decompress(&guard.info);
    guard.created = true;
    jpeg_stdio_src(&guard.info, file);
    jpeg_read_header(&guard.info, TRUE);
    xResolution = 0;
    yResolution = 0;
    densityOf(guard.info, xResolution, yResolution);
    components = guard.info.num_components;
    return kResultOk.code();
}

} // namespace kernel
