// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/coded/jpeg_frame.h"

#include <cstring>

namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp14 = 0xEE;
// Frames of Huffman-coded DCT data: baseline, extended, progressive.
constexpr uint8_t kSof0 = 0xC0, kSof1 = 0xC1, kSof2 = 0xC2;

uint32_t bigEndian16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

// Start-of-frame markers other than the three taken: lossless (C3),
// hierarchical (C5 to C7), arithmetic coding (C9 to CB, CD to CF). C4, C8
// and CC are DHT, JPG and DAC, not frames.
bool isOtherFrame(uint8_t marker) {
    return (marker >= 0xC3 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM, RST0 to RST7.
bool standsAlone(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

Result readJpegFrame(const uint8_t* bytes, size_t count, JpegFrame& frame) {
    frame = JpegFrame{};
    if (bytes == nullptr || count < 4 || bytes[0] != 0xFF || bytes[1] != kSoi) {
        return kResultNotOurFormat;
    }
    bool haveFrame = false;
    size_t at = 2;
    while (at + 4 <= count) {
        if (bytes[at] != 0xFF) {
            return kResultNotOurFormat;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (standsAlone(marker)) {
            at += 2;
            continue;
        }
        const uint32_t length = bigEndian16(bytes + at + 2);
        if (length < 2 || at + 2 + length > count) {
            return kResultNotOurFormat;
        }
        const uint8_t* segment = bytes + at + 4;
        const uint32_t segmentLength = length - 2;
        if (marker == kSos) {
            return haveFrame ? kResultOk : kResultNotOurFormat;
        }
        if (isOtherFrame(marker)) {
            return kResultNotOurFormat;
        }
        if (marker == kSof0 || marker == kSof1 || marker == kSof2) {
            if (haveFrame || segmentLength < 6) {
                return kResultNotOurFormat;
            }
            frame.precision = segment[0];
            frame.height = static_cast<int32_t>(bigEndian16(segment + 1));
            frame.width = static_cast<int32_t>(bigEndian16(segment + 3));
            frame.components = segment[5];
            if (frame.precision != 8 || frame.height == 0 || frame.width == 0 ||
                (frame.components != 1 && frame.components != 3 && frame.components != 4) ||
                segmentLength < 6 + 3u * static_cast<uint32_t>(frame.components)) {
                return kResultNotOurFormat;
            }
            haveFrame = true;
        } else if (marker == kApp14 && segmentLength >= 5 &&
                   std::memcmp(segment, "Adobe", 5) == 0) {
            frame.adobe = true;
        }
        at += 2 + length;
    }
    return kResultNotOurFormat;
}
