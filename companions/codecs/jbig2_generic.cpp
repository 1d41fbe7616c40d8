#include "companions/codecs/jbig2_generic.h"

#include "companions/codecs/mq_encoder.h"
#include "filter/result.h"

#include <cstring>
#include <memory>

namespace codecs {
namespace {

inline int pixel(const uint8_t* row, int32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// One row of the region as the coder sees it: the tail bits past the width
// cleared and one zero byte after the end, so that reads up to four pixels
// past the width give 0.
struct RegionRows {
    explicit RegionRows(size_t rowBytes)
        : padded(rowBytes + 1), storage(new uint8_t[3 * padded]()) {}
    size_t padded;
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* row(int i) const { return storage.get() + static_cast<size_t>(i) * padded; }
};

} // namespace

int32_t encodeGenericRegion(int32_t width, int32_t height, RowSource& rows,
                            std::vector<uint8_t>& out) {
    int32_t rowBytes = 0;
    const int32_t sized = packedRowBytes(width, height, 1, &rowBytes);
    if (sized < 1) {
        return sized;
    }
    std::unique_ptr<RegionRows> window;
    std::unique_ptr<uint8_t[]> contexts;
    try {
        window = std::make_unique<RegionRows>(static_cast<size_t>(rowBytes));
        contexts.reset(new uint8_t[65536]());
    } catch (...) {
        return kResultNoMemory;
    }
    MqEncoder coder;
    // The rows two above, one above and the current one; rows above the
    // image are zero.
    uint8_t* above2 = window->row(0);
    uint8_t* above1 = window->row(1);
    uint8_t* current = window->row(2);
    const int tailBits = width & 7;
    const uint8_t tailMask = tailBits == 0 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - tailBits));
    int typical = 0; // LTP: the previous row was coded as a copy of the one above it
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = nullptr;
        const int32_t got = rows.row(y, &source);
        if (got < 1) {
            return got;
        }
        std::memcpy(current, source, static_cast<size_t>(rowBytes));
        current[rowBytes - 1] &= tailMask;
        const int same = std::memcmp(current, above1, static_cast<size_t>(rowBytes)) == 0 ? 1 : 0;
        coder.encode(contexts[kTypicalPredictionContext], same ^ typical);
        typical = same;
        if (!same) {
            uint32_t w2 = static_cast<uint32_t>((pixel(above2, 0) << 2) | (pixel(above2, 1) << 1) |
                                                pixel(above2, 2));
            uint32_t w1 = static_cast<uint32_t>((pixel(above1, 0) << 3) | (pixel(above1, 1) << 2) |
                                                (pixel(above1, 2) << 1) | pixel(above1, 3));
            uint32_t w0 = 0;
            for (int32_t x = 0; x < width; ++x) {
                const int bit = pixel(current, x);
                coder.encode(contexts[(w2 << 11) | (w1 << 4) | w0], bit);
                w2 = ((w2 << 1) | static_cast<uint32_t>(pixel(above2, x + 3))) & 0x1F;
                w1 = ((w1 << 1) | static_cast<uint32_t>(pixel(above1, x + 4))) & 0x7F;
                w0 = ((w0 << 1) | static_cast<uint32_t>(bit)) & 0x0F;
            }
        }
        uint8_t* freed = above2;
        above2 = above1;
        above1 = current;
        current = freed;
    }
    coder.flush();
    if (!coder.ok()) {
        return kResultNoMemory;
    }
    try {
        out.insert(out.end(), coder.data(), coder.data() + coder.size());
    } catch (...) {
        return kResultNoMemory;
    }
    return kResultOk;
}

} // namespace codecs
