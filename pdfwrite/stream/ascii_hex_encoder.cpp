// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/ascii_hex_encoder.h"

#include "base/result.h"
#include "pdfwrite/stream/hex_digits.h"

#include <algorithm>

// Encodes the input in pieces of at most kInputPiece bytes through the one digits_ buffer and
// stops at the first write that fails.
Result AsciiHexEncoder::write(const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t n = std::min(length, kInputPiece);
        hexdigits::encode(data, n, digits_);
        if (auto r = next_.write(digits_, 2 * n); !r.ok()) return r;
        data += n;
        length -= n;
    }
    // An empty write also gets here and gives a bare line feed.
    if (lineEnds_ == LineEnds::AfterEachPiece) {
        static const uint8_t kLineFeed = '\n';
        return next_.write(&kLineFeed, 1);
    }
    return kResultOk;
}
