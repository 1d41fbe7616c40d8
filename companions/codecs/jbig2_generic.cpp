// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/jbig2_generic.h"

#include "base/result.h"
#include "companions/codecs/mq_encoder.h"

#include <cstring>
#include <memory>

namespace codecs {
namespace {

// One row of the region as the coder sees it: the tail bits past the width
// cleared and one zero byte after the end, so that the windows reading a
// byte ahead see 0 past the width.
struct RegionRows {
    explicit RegionRows(size_t rowBytes)
        : padded(rowBytes + 1), storage(new uint8_t[3 * padded]()) {}
    size_t padded;
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* row(int i) const { return storage.get() + static_cast<size_t>(i) * padded; }
};

// Codes the pixels of one row. The context of pixel x holds, from bit 15
// down: row y-2 at x-2 .. x+2 (x-2 and x+2 are the adaptive pixels A4, A3),
// row y-1 at x-3 .. x+3 (A2, then x-2 .. x+2, then A1), row y at x-4 .. x-1.
// Moving one pixel right shifts every part left by one and brings in
// (x+3, y-2), (x+4, y-1) and the pixel just coded; the two rows above are
// read through 16-bit windows that advance a byte at a time.
void codeRow(MqEncoder& coder, uint8_t* contexts, const uint8_t* above2, const uint8_t* above1,
             const uint8_t* current, int32_t width) {
    uint32_t window1 = above1[0];
    uint32_t window2 = static_cast<uint32_t>(above2[0]) << 6;
    uint32_t context = (window1 & 0x7F0) | (window2 & 0xF800);
    for (int32_t x0 = 0, byte = 0; x0 < width; x0 += 8, ++byte) {
        window1 = (window1 << 8) | above1[byte + 1];
        window2 = (window2 << 8) | (static_cast<uint32_t>(above2[byte + 1]) << 6);
        const uint32_t pixels = current[byte];
        const int count = width - x0 < 8 ? width - x0 : 8;
        for (int k = 0; k < count; ++k) {
            const uint32_t bit = (pixels >> (7 - k)) & 1;
            coder.encode(contexts[context], static_cast<int>(bit));
            context = ((context & 0x7BF7) << 1) | bit | ((window1 >> (7 - k)) & 0x10) |
                      ((window2 >> (7 - k)) & 0x800);
        }
    }
}

} // namespace

Result encodeGenericRegion(int32_t width, int32_t height, CodecRows& rows,
                           std::vector<uint8_t>& out) {
    int32_t rowBytes = 0;
    if (auto r = packedRowBytes(width, height, 1, &rowBytes); !r.ok()) return r;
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
        if (auto r = Result::fromCode(rows.row(y, &source)); !r.ok()) return r;
        std::memcpy(current, source, static_cast<size_t>(rowBytes));
        current[rowBytes - 1] &= tailMask;
        const int same = std::memcmp(current, above1, static_cast<size_t>(rowBytes)) == 0 ? 1 : 0;
        coder.encode(contexts[kTypicalPredictionContext], same ^ typical);
        typical = same;
        if (!same) {
            codeRow(coder, contexts.get(), above2, above1, current, width);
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
