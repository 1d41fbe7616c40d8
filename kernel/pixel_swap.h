// The red and blue bytes of 24-bit pixels exchanged: blue, green, red
// rows (the kernel bitmap's layout) become red, green, blue rows, and the
// other way round. Shared by the row services and the image file readers.
#pragma once

#include <cstdint>

namespace kernel {

// width pixels from in to out; in and out may be the same row, but must
// not otherwise overlap.
void swapRedBlue(const uint8_t* in, uint8_t* out, int32_t width);

} // namespace kernel
