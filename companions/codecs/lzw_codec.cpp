// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/lzw_codec.h"

#include "base/result.h"
#include "companions/codecs/tiff_strip.h"

#include <tiffio.h>

namespace codecs {

// Maps a pixel depth to a TIFF sample layout and lets encodeTiffStrip do the LZW coding. Depths up
// to 8 become one sample per pixel, and 24 becomes three samples of 8 bits. The size is passed on
// unchecked, since encodeTiffStrip checks it.
Result encodeLzw(int32_t width, int32_t height, int32_t bitsPerPixel, CodecRows& rows,
                 CodecOutput& sink) {
    TiffStripSetup setup;
    switch (bitsPerPixel) {
    case 1:
    case 2:
    case 4:
    case 8:
        setup.bitsPerSample = bitsPerPixel;
        setup.samplesPerPixel = 1;
        setup.photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case 24:
        setup.bitsPerSample = 8;
        setup.samplesPerPixel = 3;
        setup.photometric = PHOTOMETRIC_RGB;
        break;
    default:
        return kResultInvalidRequest;
    }
    setup.width = width;
    setup.height = height;
    setup.compression = COMPRESSION_LZW;
    return encodeTiffStrip(setup, rows, sink);
}

} // namespace codecs
