// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "pdfwrite/image_data_writer.h"
#include "pdfwrite/stream/stream_chain.h"

#include <vector>

// Builds the colour table of an indexed image as red, green and blue bytes, 3 for each of the
// 2^bits entries, and writes it as one stream whose length goes back to the caller for the length
// object. Fax images get fixed colours; others need conversionInfo.
Result writePalette(SaveContext& context, int32_t paletteObject, int64_t& length) {
    const int32_t bits = context.request->bitsPerPixel;
    if (bits < 1 || bits > 8) {
        return kResultInvalidRequest;
    }
    const size_t entries = size_t{1} << bits;
    std::vector<uint8_t> palette(3 * entries);
    const bool fax = context.inputs.compressionKind == kCompressionFaxG3 ||
                     context.inputs.compressionKind == kCompressionFaxG3D2 ||
                     context.inputs.compressionKind == kCompressionFaxG4;
    // The vector starts zeroed, so entry 0 stays black.
    if (fax) {
        // Black then white, whatever the bitmap's colours.
        for (size_t i = 3; i < palette.size(); ++i) {
            palette[i] = 255;
        }
    } else {
        if (context.conversionInfo == nullptr) {
            return kResultInvalidRequest;
        }
        // Source entries are 4 bytes, blue first: 10 20 30 00 becomes 30 20 10. At 8 bits the
        // block must reach 1032 bytes.
        const auto* source = static_cast<const uint8_t*>(context.conversionInfo) + 8;
        for (size_t i = 0; i < entries; ++i) {
            palette[3 * i + 0] = source[4 * i + 2];
            palette[3 * i + 1] = source[4 * i + 1];
            palette[3 * i + 2] = source[4 * i + 0];
        }
    }
    return writeWholeStream(context, paletteObject, rowsText(context), palette.data(),
                            palette.size(), &length);
}
