// SPDX-License-Identifier: AGPL-3.0-or-later
// LZW coding through libtiff's coder: one code stream for the whole image,
// no predictor, as /LZWDecode reads it with its defaults (EarlyChange 1,
// no predictor).
//
// Rows are packed samples, top row first, each row starting on a byte:
// 1, 2, 4 or 8 bits of one sample per pixel, or 24 bits as red, green,
// blue bytes.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>

namespace codecs {

// Gives 1 or a result below 1 (kResultInvalidRequest for a bad size or a
// depth other than 1, 2, 4, 8, 24).
[[nodiscard]] Result encodeLzw(int32_t width, int32_t height, int32_t bitsPerPixel, CodecRows& rows,
                               CodecOutput& sink);

} // namespace codecs
