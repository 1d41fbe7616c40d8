// SPDX-License-Identifier: AGPL-3.0-or-later
// JPEG coding through libjpeg-turbo.
//
// Subformats (chosen by the kernel format code, see format_codes.h):
//   baseline:    sequential baseline, standard Huffman tables, colour
//                subsampled 4:2:0 (2x2 luma blocks per chroma block);
//   progressive: libjpeg's standard progressive script (spectral selection
//                and successive approximation), colour 4:2:0;
//   highQuality: sequential baseline, colour not subsampled (4:4:4),
//                Huffman tables optimised for the image.
// Gray images (one component) are the same without the subsampling.
// Every stream is a JFIF file that /DCTDecode reads: one component for
// /DeviceGray, three (YCbCr in the file, no Adobe marker) for /DeviceRGB.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>

namespace codecs {

enum class JpegSubformat : int32_t { baseline, progressive, highQuality };

// How the rows of the CodecRows are laid out.
enum class JpegInput : int32_t {
    gray,         // one byte per pixel
    redGreenBlue, // three bytes per pixel
    blueGreenRed, // three bytes per pixel, as device-independent bitmaps store them
};

struct JpegImage {
    int32_t width = 0;  // 1 to 65,500
    int32_t height = 0; // 1 to 65,500
    JpegInput input = JpegInput::gray;
    JpegSubformat subformat = JpegSubformat::baseline;
    int32_t quality = 75; // libjpeg quality, 1 to 100
};

// Pulls each row when libjpeg needs it and pushes the coded bytes to the
// sink in pieces of 64 KiB (the last one shorter) as they are made, so
// only libjpeg's own working rows are held. Gives 1, kResultInvalidRequest
// for a bad size or quality, kResultNoMemory when libjpeg fails, or a
// result of rows or sink.
[[nodiscard]] Result encodeJpeg(const JpegImage& image, CodecRows& rows, CodecOutput& sink);

} // namespace codecs
