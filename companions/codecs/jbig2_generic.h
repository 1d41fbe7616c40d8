// SPDX-License-Identifier: AGPL-3.0-or-later
// The arithmetic-coded data of one JBIG2 generic region: template 0 with
// its standard adaptive pixels (3,-1), (-3,-1), (2,-2), (-2,-2), typical
// prediction (TPGDON) on, MMR off.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>
#include <vector>

namespace codecs {

// Codes height rows of (width + 7) / 8 bytes, top row first, most
// significant bit first, 1 = a JBIG2 1-bit (black); bits past the width
// are not looked at. Appends the code stream (ending in 0xFF 0xAC) to out.
// Gives 1, kResultInvalidRequest for a bad size, kResultNoMemory, or a
// result of rows.
[[nodiscard]] Result encodeGenericRegion(int32_t width, int32_t height, CodecRows& rows,
                                         std::vector<uint8_t>& out);

// The adaptive pixel bytes of the region's header, in their order
// (A1x, A1y, A2x, A2y, A3x, A3y, A4x, A4y).
inline constexpr int8_t kGenericAdaptivePixels[8] = {3, -1, -3, -1, 2, -2, -2, -2};
// The context in which a row's typical-prediction bit (SLTP) is coded.
inline constexpr uint32_t kTypicalPredictionContext = 0x9B25;

} // namespace codecs
