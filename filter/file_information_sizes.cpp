// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/file_information_sizes.h"

#include <cmath>
#include <limits>

double roundHalfDown(double value) {
    const double whole = std::floor(value);
    // 2.5 stays 2 and 2.51 becomes 3; since floor goes downwards, -0.5 becomes -1.
    return value - whole > 0.5 ? whole + 1 : whole;
}

bool roundedPixels(double value, int32_t* pixels) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double rounded = roundHalfDown(value);
    // Checked before the cast, which is undefined for a double outside int32_t's range.
    if (rounded < 1 || rounded > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    *pixels = static_cast<int32_t>(rounded);
    return true;
}

int64_t imageSizeOf(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (width < 0 || height < 0 || bitsPerPixel < 0) {
        return -1;
    }
    const int64_t bytesPerLine = (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    // Dividing the limit avoids a product that could overflow even 64 bits; height 0 skips the
    // division and gives size 0.
    if (height != 0 && bytesPerLine > std::numeric_limits<int32_t>::max() / height) {
        return -1;
    }
    return bytesPerLine * height;
}
