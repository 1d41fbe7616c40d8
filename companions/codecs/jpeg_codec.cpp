#include "companions/codecs/jpeg_codec.h"

#include "filter/abi/result.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace codecs {
namespace {

constexpr int32_t kMaxJpegSide = JPEG_MAX_DIMENSION;

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

void chooseSubformat(jpeg_compress_struct* info, JpegSubformat subformat) {
    switch (subformat) {
    case JpegSubformat::baseline:
        break; // libjpeg's defaults: 4:2:0, standard tables
    case JpegSubformat::progressive:
        jpeg_simple_progression(info);
        break;
    case JpegSubformat::highQuality:
        for (int c = 0; c < info->num_components; ++c) {
            info->comp_info[c].h_samp_factor = 1;
            info->comp_info[c].v_samp_factor = 1;
        }
        info->optimize_coding = TRUE;
        break;
    }
}

// The libjpeg part, free of objects with destructors, since libjpeg leaves
// through longjmp on any error.
Result compress(const JpegImage& image, RowSource& rows, unsigned char** output,
                unsigned long* outputSize) {
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = noMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return kResultNoMemory;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    switch (image.input) {
    case JpegInput::gray:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case JpegInput::redGreenBlue:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        break;
    case JpegInput::blueGreenRed:
        info.input_components = 3;
        info.in_color_space = JCS_EXT_BGR;
        break;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, image.quality, TRUE);
    chooseSubformat(&info, image.subformat);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = nullptr;
        const int32_t got = rows.row(y, &row);
        if (got < 1) {
            jpeg_destroy_compress(&info);
            return got;
        }
        // libjpeg reads the rows it is given and never writes them.
        JSAMPROW rowPointer = const_cast<JSAMPLE*>(row);
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return kResultOk;
}

} // namespace

Result encodeJpeg(const JpegImage& image, RowSource& rows, ByteSink& sink) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxJpegSide ||
        image.height > kMaxJpegSide || image.quality < 1 || image.quality > 100) {
        return kResultInvalidRequest;
    }
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    Result result = compress(image, rows, &output, &outputSize);
    if (result.ok()) {
        result = sink.write(output, outputSize);
    }
    std::free(output);
    return result;
}

} // namespace codecs
