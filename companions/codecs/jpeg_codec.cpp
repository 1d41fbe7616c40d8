// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/jpeg_codec.h"

#include "base/result.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace codecs {
namespace {

// Turns rows pulled from a CodecRows into a JFIF stream that is pushed to a CodecOutput.
// encodeJpeg checks the request and owns the piece buffer and the destination, then compress
// drives libjpeg row by row. While it codes, libjpeg calls back into startDestination,
// emptyDestination and termDestination to pass on what it has made. A libjpeg error and a refusal
// by the sink both jump to the one setjmp in compress, where sinkResult tells them apart.
constexpr int32_t kMaxJpegSide = JPEG_MAX_DIMENSION;

// base has to stay the first member: libjpeg only knows the jpeg_error_mgr, and the cast back in
// jumpOnError relies on both having the same address.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// The coded bytes go to the sink in pieces of kPieceSize as libjpeg makes
// them. A sink's refusal is kept and ends the coding through the error
// path.
constexpr size_t kPieceSize = 64 * 1024;

// As with JpegErrorManager, base must come first for the casts from info->dest to hold.
struct SinkDestination {
    jpeg_destination_mgr base;
    CodecOutput* sink;
    int32_t sinkResult;
    JOCTET* piece;
};

void startDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<SinkDestination*>(info->dest);
    destination->base.next_output_byte = destination->piece;
    destination->base.free_in_buffer = kPieceSize;
}

void handOn(j_compress_ptr info, size_t count) {
    auto* destination = reinterpret_cast<SinkDestination*>(info->dest);
    if (count == 0) {
        return;
    }
    const int32_t result = destination->sink->write(destination->piece, count);
    if (result < 1) {
        // Stored before the jump, because longjmp itself only carries the value 1.
        destination->sinkResult = result;
        std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
    }
}

// libjpeg calls this when the whole buffer is full and asks that free_in_buffer be ignored, so the
// full kPieceSize goes out.
boolean emptyDestination(j_compress_ptr info) {
    handOn(info, kPieceSize);
    startDestination(info);
    return TRUE;
}

void termDestination(j_compress_ptr info) {
    // Only the filled part goes out: with 65,000 of 65,536 bytes still free, 536 are written.
    handOn(info, kPieceSize - info->dest->free_in_buffer);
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
        // A factor of 1 for each component, luma included, is what gives 4:4:4.
        for (int c = 0; c < info->num_components; ++c) {
            info->comp_info[c].h_samp_factor = 1;
            info->comp_info[c].v_samp_factor = 1;
        }
        // Optimised tables need statistics first, so libjpeg buffers the coefficients of the whole
        // image before it codes them.
        info->optimize_coding = TRUE;
        break;
    }
}

// The libjpeg part, free of objects with destructors, since libjpeg leaves
// through longjmp on any error. The destination lives in the caller's
// frame: what the sink answered is read back after the jump.
Result compress(const JpegImage& image, CodecRows& rows, SinkDestination& destination) {
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.output_message = noMessage;
    // Set before jpeg_create_compress, since that call can already fail and jump.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return destination.sinkResult < 1 ? Result::fromCode(destination.sinkResult)
                                          : kResultNoMemory;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.base;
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
    // Reads in_color_space to pick the file's components, so it follows the switch above; it also
    // resets quality and sampling, so the calls that change those come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, image.quality, TRUE);
    chooseSubformat(&info, image.subformat);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = nullptr;
        const int32_t got = rows.row(y, &row);
        if (got < 1) {
            // A failing row source returns normally instead of jumping, so the compressor is
            // released here.
            jpeg_destroy_compress(&info);
            return Result::fromCode(got);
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

Result encodeJpeg(const JpegImage& image, CodecRows& rows, CodecOutput& sink) {
    if (image.width <= 0 || image.height <= 0 || image.width > kMaxJpegSide ||
        image.height > kMaxJpegSide || image.quality < 1 || image.quality > 100) {
        return kResultInvalidRequest;
    }
    // Allocated outside compress, because a longjmp past a vector would skip its destructor.
    std::vector<JOCTET> piece(kPieceSize);
    SinkDestination destination{};
    destination.base.init_destination = startDestination;
    destination.base.empty_output_buffer = emptyDestination;
    destination.base.term_destination = termDestination;
    destination.sink = &sink;
    // Starts as success, so a value below 1 after the jump can only come from the sink.
    destination.sinkResult = kResultOk.code();
    destination.piece = piece.data();
    return compress(image, rows, destination);
}

} // namespace codecs
