// SPDX-License-Identifier: AGPL-3.0-or-later
// One image coded as a single strip by one of libtiff's coders, with only
// the strip's bytes (the raw code stream) handed on.
//
// libtiff writes a complete TIFF into memory; the strip is then found
// through the file's own strip offset and byte count and written into the
// sink, so what comes out is exactly what libtiff's coder made for the rows.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"

#include <cstdint>

namespace codecs {

struct TiffStripSetup {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerSample = 1;
    int32_t samplesPerPixel = 1;
    uint16_t compression = 0;   // COMPRESSION_*, set before every other tag
    uint16_t photometric = 0;   // PHOTOMETRIC_*
    uint32_t group3Options = 0; // T4OPTIONS, Group 3 only
    int32_t yResolution = 0;    // dots per inch; 0 writes no resolution
    bool group3 = false;        // write T4OPTIONS
};

// Codes height rows of (bitsPerSample x samplesPerPixel x width + 7) / 8
// bytes, top row first, and writes the strip into sink. Gives 1,
// kResultInvalidRequest for a bad size, kResultNoMemory when the coder
// fails or memory runs out, or a result of rows or sink.
[[nodiscard]] Result encodeTiffStrip(const TiffStripSetup& setup, CodecRows& rows,
                                     CodecOutput& sink);

} // namespace codecs
