#include "pdfwrite/stream/ascii_hex_encoder.h"

#include "filter/abi/result.h"

#include <algorithm>
#include <cstring>

namespace {

// The two lower-case digits of every byte value, high digit first.
struct HexPairs {
    uint8_t digits[256][2];
};

constexpr HexPairs makeHexPairs() {
    constexpr char kDigits[] = "0123456789abcdef";
    HexPairs pairs{};
    for (int v = 0; v < 256; ++v) {
        pairs.digits[v][0] = static_cast<uint8_t>(kDigits[v >> 4]);
        pairs.digits[v][1] = static_cast<uint8_t>(kDigits[v & 15]);
    }
    return pairs;
}

constexpr HexPairs kHexPairs = makeHexPairs();

} // namespace

Result AsciiHexEncoder::write(const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t n = std::min(length, kInputPiece);
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(digits_ + 2 * i, kHexPairs.digits[data[i]], 2);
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
