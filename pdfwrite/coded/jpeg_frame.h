// SPDX-License-Identifier: AGPL-3.0-or-later
// What a page needs to know of a JPEG file to carry its bytes as they are:
// the frame header's size, components and precision, and whether an Adobe
// marker says that CMYK samples are inverted. Only the markers are read,
// never the coded data.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>

struct JpegFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0; // 1 gray, 3 colour, 4 CMYK
    int32_t precision = 0;  // bits per sample
    // An Adobe APP14 marker was found: four-component samples are stored
    // inverted (0 is full ink), as Adobe's files have them.
    bool adobe = false;
};

// Reads the markers from SOI up to the first scan. Gives 1 with frame
// filled; kResultNotOurFormat for what is not a JPEG file (or ends within
// its markers) and for a JPEG a page cannot carry as it is: not 8 bits,
// arithmetic coding, lossless or hierarchical frames, 2 components, or a
// height left to a DNL marker.
[[nodiscard]] Result readJpegFrame(const uint8_t* bytes, size_t count, JpegFrame& frame);
