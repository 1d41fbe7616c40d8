// SPDX-License-Identifier: AGPL-3.0-or-later
// The arithmetic of file information: rounding of pixel sizes and the byte
// size of an image, checked so that no box a file carries can produce a
// size the kernel would allocate wrongly by.
#pragma once

#include <cstdint>

// Rounds to the nearest integer; a fraction of exactly 0.5 rounds down (the
// integer part grows by one only when the fraction is greater than 0.5).
[[nodiscard]] double roundHalfDown(double value);

// The rounded pixel count of value when it is finite, at least 1 and at most
// INT32_MAX after rounding; false otherwise (*pixels untouched).
[[nodiscard]] bool roundedPixels(double value, int32_t* pixels);

// Bytes per line (bits per pixel times width, rounded up to a multiple of
// 32 bits) times height, in 64-bit arithmetic; -1 when any input is
// negative or the result does not fit in a signed 32-bit value.
[[nodiscard]] int64_t imageSizeOf(int32_t width, int32_t height, int32_t bitsPerPixel);
