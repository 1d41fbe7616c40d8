// SPDX-License-Identifier: AGPL-3.0-or-later
// Pixels from Python as kernel bitmaps: 8-bit arrays of shape (height,
// width, 3) as 24-bit colour, (height, width) as 8-bit gray, and boolean
// arrays of shape (height, width) as black and white (True is white, as
// Pillow's "1" images have it). The bitmap gets the resolution given (0:
// none, so the page takes the default).
#pragma once

#include "host/bitmap.h"

#include <pybind11/pybind11.h>

#include <cstdint>

namespace pybinding {

// Throws ValueError for any other shape or element type.
[[nodiscard]] host::Bitmap bitmapFromArray(const pybind11::buffer& pixels, int32_t xDpi,
                                           int32_t yDpi);

} // namespace pybinding
