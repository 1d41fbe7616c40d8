// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/format_check.h"

#include "base/result.h"

namespace {

// Looks the requested format up in a constant table and copies the matching compression settings
// into the save's inputs. A depth the entry does not accept ends the search with a refusal, before
// the inputs are touched. The text encoding comes from the option flags and not from the table, so
// it is settled separately after the match.
struct SaveFormat {
    int32_t format;
    uint32_t depthMask; // bit n set: n bits per pixel accepted
    CompressionKind compressionKind;
    int32_t jpegSubformat;
};

// Sets the bit whose number is the depth: {8, 24} gives 0x01000100. Depths must stay below 32 to
// fit the mask.
constexpr uint32_t depths(std::initializer_list<int> list) {
    uint32_t mask = 0;
    for (int bits : list) {
        mask |= 1u << bits;
    }
    return mask;
}

// The search stops at the first entry with the requested code, so a code may stand here only once.
constexpr SaveFormat kSaveFormats[] = {
    {kSaveFormatUncompressed, depths({1, 2, 4, 8, 24}), kCompressionNone, 0},
    {kSaveFormatFaxG3, depths({1}), kCompressionFaxG3, 0},
    {kSaveFormatFaxG3D2, depths({1}), kCompressionFaxG3D2, 0},
    {kSaveFormatFaxG4, depths({1}), kCompressionFaxG4, 0},
    {kSaveFormatJpeg, depths({8, 24}), kCompressionJpeg, 0},
    {kSaveFormatJpeg1, depths({8, 24}), kCompressionJpeg, 1},
    {kSaveFormatJpeg2, depths({8, 24}), kCompressionJpeg, 2},
    {kSaveFormatLzw, depths({1, 2, 4, 8, 24}), kCompressionLzw, 0},
    {kSaveFormatJbig2, depths({1}), kCompressionJbig2, 0},
};

} // namespace

Result checkSaveFormat(const SaveRequest& request, SaveInputs& inputs) {
    const int32_t bits = request.bitsPerPixel;
    for (const SaveFormat& entry : kSaveFormats) {
        if (entry.format != request.format) {
            continue;
        }
        // The range test must come before the shift, which is undefined for a negative count or
        // one of 32 and more. With the JPEG mask, 24 bits pass and 4 bits are refused.
        if (bits < 0 || bits > 31 || (entry.depthMask & (1u << bits)) == 0) {
            return kResultInvalidRequest;
        }
        inputs.compressionKind = entry.compressionKind;
        inputs.jpegSubformat = entry.jpegSubformat;
        // Without save options asciiEncoding keeps the value the caller put there.
        if (request.saveOptions != nullptr) {
            switch (request.saveOptions->flags & kSaveOptionTextMask) {
            case 0:
                inputs.asciiEncoding = kAsciiNone;
                break;
            case kSaveOptionAscii85:
                inputs.asciiEncoding = kAscii85;
                break;
            case kSaveOptionAsciiHex:
                inputs.asciiEncoding = kAsciiHex;
                break;
            default:
                break; // both bits: ASCII85 stays
            }
        }
        return kResultOk;
    }
    return kResultInvalidRequest;
}
