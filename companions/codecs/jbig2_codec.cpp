// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/jbig2_codec.h"

#include "base/result.h"
#include "companions/codecs/jbig2_generic.h"

#include <vector>

namespace codecs {
namespace {

constexpr uint8_t kSegmentPageInformation = 48;
constexpr uint8_t kSegmentImmediateLosslessGenericRegion = 39;
// Four 4-byte numbers, one flags byte and two striping bytes: 16 + 1 + 2. It must match what
// encodeJbig2 appends after the first segment header.
constexpr uint32_t kPageInformationBytes = 19;
// Region information (17), generic region flags (1), adaptive pixels (8).
constexpr uint32_t kGenericRegionHeaderBytes = 26;

void put32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends 11 bytes. dataLength counts only the data that follows them, not the header itself.
void putSegmentHeader(std::vector<uint8_t>& out, uint32_t number, uint8_t type,
                      uint32_t dataLength) {
    put32(out, number);
    out.push_back(type); // 1-byte page association, not deferred
    out.push_back(0x00); // no referred-to segments, no retention bits
    out.push_back(0x01); // page 1
    put32(out, dataLength);
}

uint32_t pixelsPerMetre(int32_t dotsPerInch) {
    if (dotsPerInch <= 0) {
        return 0;
    }
    // An inch is 0.0254 m, so the factor is 5000 / 127, and adding 63 rounds to the nearest: 300
    // dpi gives 1500063 / 127 = 11811. The product is formed in 64 bits because it can pass 32.
    return static_cast<uint32_t>((int64_t{dotsPerInch} * 5000 + 63) / 127);
}

} // namespace

Result encodeJbig2(const Jbig2Image& image, CodecRows& rows, CodecOutput& sink) {
    // The region is coded into memory first, since its segment header, written ahead of it, must
    // state its length. A failure in coding therefore leaves the sink untouched.
    std::vector<uint8_t> coded;
    if (auto r = encodeGenericRegion(image.width, image.height, rows, coded); !r.ok()) return r;
    // This bound also keeps the length below, with the 26 header bytes added, within 32 bits.
    if (coded.size() > CodecBuffer::kDefaultLimit) {
        return kResultNoMemory;
    }
    std::vector<uint8_t> head;
    try {
        head.reserve(64);
        putSegmentHeader(head, 0, kSegmentPageInformation, kPageInformationBytes);
        put32(head, static_cast<uint32_t>(image.width));
        put32(head, static_cast<uint32_t>(image.height));
        put32(head, pixelsPerMetre(image.xResolution));
        put32(head, pixelsPerMetre(image.yResolution));
        head.push_back(0x01); // eventually lossless
        head.push_back(0x00); // not striped
        head.push_back(0x00);
        // With 1000 coded bytes the length stated is 1026.
        putSegmentHeader(head, 1, kSegmentImmediateLosslessGenericRegion,
                         kGenericRegionHeaderBytes + static_cast<uint32_t>(coded.size()));
        put32(head, static_cast<uint32_t>(image.width));
        put32(head, static_cast<uint32_t>(image.height));
        // Offset 0, 0 with the page's own width and height: the region covers the whole page.
        put32(head, 0);
        put32(head, 0);
        head.push_back(0x00); // combination operator OR
        // Must agree with encodeGenericRegion, which uses 16-bit contexts and codes a
        // typical-prediction bit before each row; a decoder told otherwise would read the data
        // wrongly.
        head.push_back(0x08); // template 0, TPGDON
        for (int8_t at : kGenericAdaptivePixels) {
            // The cast keeps the two's complement byte, so -3 is written as FD.
            head.push_back(static_cast<uint8_t>(at));
        }
    } catch (...) {
        return kResultNoMemory;
    }
    // Header bytes go out before the coded data. If the second write fails, the sink already holds
    // the head, so its content is no complete stream.
    if (auto r = Result::fromCode(sink.write(head.data(), head.size())); !r.ok()) return r;
    return Result::fromCode(sink.write(coded.data(), coded.size()));
}

} // namespace codecs
