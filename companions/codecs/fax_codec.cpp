// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/fax_codec.h"

#include "companions/codecs/tiff_strip.h"

#include <tiffio.h>

namespace codecs {

Result encodeFax(const FaxImage& image, CodecRows& rows, CodecOutput& sink) {
    TiffStripSetup setup;
    setup.width = image.width;
    setup.height = image.height;
    // libtiff's fax coder codes 1-bits as black whatever the photometric
    // tag says; min-is-white is what such a TIFF would say.
    setup.photometric = PHOTOMETRIC_MINISWHITE;
    setup.yResolution = image.yResolution > 0 ? image.yResolution : 150;
    switch (image.mode) {
    case FaxMode::group3OneD:
        setup.compression = COMPRESSION_CCITTFAX3;
        setup.group3 = true;
        setup.group3Options = 0;
        break;
    case FaxMode::group3TwoD:
        setup.compression = COMPRESSION_CCITTFAX3;
        setup.group3 = true;
        setup.group3Options = GROUP3OPT_2DENCODING;
        break;
    case FaxMode::group4:
        setup.compression = COMPRESSION_CCITTFAX4;
        break;
    }
    return encodeTiffStrip(setup, rows, sink);
}

} // namespace codecs
