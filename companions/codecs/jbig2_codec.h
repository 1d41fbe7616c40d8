// SPDX-License-Identifier: AGPL-3.0-or-later
// JBIG2 coding of a 1-bit image, lossless, in the embedded stream form that
// /JBIG2Decode reads without /JBIG2Globals.
//
// Layout (all numbers big-endian):
//   segment 0, page information (type 48), page 1, 19 data bytes:
//     width, height (4 bytes each), x and y resolution in pixels per metre
//     (4 bytes each, 0 when unknown), flags 0x01 (eventually lossless,
//     default pixel 0, combination operator OR), striping 0x0000;
//   segment 1, immediate lossless generic region (type 39), page 1:
//     region information: width, height, x 0, y 0 (4 bytes each), flags 0;
//     generic region flags 0x08 (MMR off, template 0, TPGDON on);
//     adaptive pixels 03 FF FD FF 02 FE FE FE;
//     the MQ-coded data (jbig2_generic.h), ending in 0xFF 0xAC.
// Each segment header is: number (4 bytes), flags (type, 1-byte page
// association), 0x00 (no referred-to segments), page 1 (1 byte), data
// length (4 bytes). No file header and no end-of-page segment.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>

namespace codecs {

struct Jbig2Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xResolution = 0; // dots per inch; 0 = unknown
    int32_t yResolution = 0;
};

// Rows as for encodeGenericRegion: 1 = a JBIG2 1-bit, which /JBIG2Decode
// turns into sample 0. Gives 1 or a result below 1.
[[nodiscard]] Result encodeJbig2(const Jbig2Image& image, CodecRows& rows, CodecOutput& sink);

} // namespace codecs
