// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/image_input.h"

#include <string>

namespace py = pybind11;

namespace pybinding {

namespace {

// Strides count bytes and may be negative or wider than a pixel, so sliced, flipped or transposed
// arrays are read as they lie, with no contiguous copy first.
const uint8_t* at(const py::buffer_info& info, py::ssize_t y, py::ssize_t x) {
    return static_cast<const uint8_t*>(info.ptr) + y * info.strides[0] + x * info.strides[1];
}

// Needs a three-dimensional array: the channel stride strides[2] exists only there, and
// bitmapFromArray sees to that by choosing 24 bits for such arrays alone.
void copyColour(const py::buffer_info& info, host::Bitmap& bitmap) {
    for (py::ssize_t y = 0; y < info.shape[0]; ++y) {
        uint8_t* out = bitmap.row(static_cast<int32_t>(y));
        for (py::ssize_t x = 0; x < info.shape[1]; ++x) {
            const uint8_t* pixel = at(info, y, x);
            // Kernel bitmaps store blue, green, red.
            out[3 * x] = pixel[2 * info.strides[2]];
            out[3 * x + 1] = pixel[info.strides[2]];
            out[3 * x + 2] = pixel[0];
        }
    }
}

void copyGray(const py::buffer_info& info, host::Bitmap& bitmap) {
    for (py::ssize_t y = 0; y < info.shape[0]; ++y) {
        uint8_t* out = bitmap.row(static_cast<int32_t>(y));
        for (py::ssize_t x = 0; x < info.shape[1]; ++x) {
            out[x] = *at(info, y, x);
        }
    }
}

// Bits are only set, never cleared, so the rows must be zero beforehand. Pixel x = 10 goes to byte
// 1 with mask 0x80 >> 2 = 0x20.
void copyBilevel(const py::buffer_info& info, host::Bitmap& bitmap) {
    for (py::ssize_t y = 0; y < info.shape[0]; ++y) {
        uint8_t* out = bitmap.row(static_cast<int32_t>(y));
        for (py::ssize_t x = 0; x < info.shape[1]; ++x) {
            // Index 1 of the palette is white, the most significant bit first.
            if (*at(info, y, x) != 0) {
                out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
    }
}

} // namespace

host::Bitmap bitmapFromArray(const py::buffer& pixels, int32_t xDpi, int32_t yDpi) {
    const py::buffer_info info = pixels.request();
    // Signed bytes are taken too, by bit pattern: an int8 of -1 is stored as 255.
    const bool bytes = info.itemsize == 1 && (info.format == "B" || info.format == "b");
    const bool booleans = info.itemsize == 1 && info.format == "?";
    // A third dimension is accepted only for bytes and only with three channels, so RGBA arrays
    // and boolean arrays of shape (h, w, 3) are refused.
    if (!(bytes || booleans) || (info.ndim != 2 && info.ndim != 3) ||
        (info.ndim == 3 && (info.shape[2] != 3 || booleans))) {
        throw py::value_error("an image array is uint8 of shape (height, width, 3) for RGB or "
                              "(height, width) for gray, or bool of shape (height, width) for "
                              "black and white; got format '" +
                              info.format + "' with " + std::to_string(info.ndim) + " dimensions");
    }
    // The upper limits keep the int32_t casts below, and those of the row numbers in the copy
    // loops, from losing digits.
    if (info.shape[0] < 1 || info.shape[1] < 1 || info.shape[0] > INT32_MAX ||
        info.shape[1] > INT32_MAX) {
        throw py::value_error("an image array needs at least one row and one column");
    }
    // The depth also selects the copy routine, so the two choices have to stay in step.
    const int32_t bits = booleans ? 1 : info.ndim == 3 ? 24 : 8;
    host::Bitmap bitmap(static_cast<int32_t>(info.shape[1]), static_cast<int32_t>(info.shape[0]),
                        bits);
    if (bits == 24) {
        copyColour(info, bitmap);
    } else if (bits == 8) {
        copyGray(info, bitmap);
    } else {
        copyBilevel(info, bitmap);
    }
    bitmap.setResolution(xDpi, yDpi);
    return bitmap;
}

} // namespace pybinding
