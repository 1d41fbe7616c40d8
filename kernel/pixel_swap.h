// SPDX-License-Identifier: AGPL-3.0-or-later
// The red and blue bytes of 24-bit pixels exchanged: blue, green, red
// rows (the kernel bitmap's layout) become red, green, blue rows, and the
// other way round; and 32-bit rows made red, green, blue. Shared by the row
// services, the bitmap services and the image file readers and writers.
#pragma once

#include <cstdint>

namespace kernel {

// width pixels from in to out; in and out may be the same row, but must
// not otherwise overlap.
void swapRedBlue(const uint8_t* in, uint8_t* out, int32_t width);

// width 32-bit pixels (blue, green, red, filler) from in as 24-bit red,
// green, blue pixels to out; in and out must not overlap.
void bgrxToRgb(const uint8_t* in, uint8_t* out, int32_t width);

} // namespace kernel
