#include "pdfwrite/stream/ascii_hex_encoder.h"

#include "filter/abi/result.h"

#include <algorithm>

Result AsciiHexEncoder::write(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    while (length > 0) {
        const size_t n = std::min(length, kInputPiece);
        for (size_t i = 0; i < n; ++i) {
            digits_[2 * i] = static_cast<uint8_t>(kDigits[data[i] >> 4]);
            digits_[2 * i + 1] = static_cast<uint8_t>(kDigits[data[i] & 15]);
        }
        if (auto r = next_.write(digits_, 2 * n); !r.ok()) return r;
        data += n;
        length -= n;
    }
    if (lineEnds_ == LineEnds::AfterEachPiece) {
        static const uint8_t kLineFeed = '\n';
        return next_.write(&kLineFeed, 1);
    }
    return kResultOk;
}
