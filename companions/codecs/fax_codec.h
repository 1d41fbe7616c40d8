// SPDX-License-Identifier: AGPL-3.0-or-later
// CCITT fax coding of 1-bit images, through libtiff's fax coder.
//
// The stream is the raw code stream that /CCITTFaxDecode reads with
// /Columns = width, /BlackIs1 false and
//   group3OneD: no /K (K = 0): every row 1-D, each preceded by an EOL,
//               no RTC at the end;
//   group3TwoD: /K 1 (any K above 0 reads the same): an EOL and a tag bit
//               before each row; libtiff codes every 4th row 1-D above
//               150 dpi (yResolution), every 2nd row otherwise;
//   group4:     /K -1.
// Rows are packed, most significant bit first, with 1 = black; the bits
// past the width in the last byte are not looked at.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>

namespace codecs {

enum class FaxMode : int32_t { group3OneD, group3TwoD, group4 };

struct FaxImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t yResolution = 0; // dots per inch; 0 is taken as 150
    FaxMode mode = FaxMode::group4;
};

// Gives 1 or a result below 1 (kResultInvalidRequest for a bad size).
[[nodiscard]] Result encodeFax(const FaxImage& image, CodecRows& rows, CodecOutput& sink);

} // namespace codecs
