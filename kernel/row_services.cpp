// SPDX-License-Identifier: AGPL-3.0-or-later
// Row delivery for saves: conversion of stored rows to the depth asked for.
#include "kernel/row_services.h"

#include "base/result.h"
#include "kernel/pixel_swap.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

// Converts the rows of a stored bitmap, one at a time, to the depth a save asks for.
// kernelPrepareRows chooses one of these modes from the two depths and the gray request, and
// records it with its tables in a ConversionInfo. kernelGetRow reads that record for each row and
// fills the shared row buffer, and kernelFinishRows frees what was prepared. Packed pixels have
// the leftmost one in the highest bits of a byte, in and out.
enum class Mode : uint32_t {
    Rgb = 1,       // 24-bit output
    CopyIndex = 2, // palette indices repacked to the output depth
    Lookup = 3,    // per-index output values from a table (paletted source)
    Gray = 4,      // luminance of direct colour pixels quantized
};

// Made by kernelPrepareRows and handed back to kernelGetRow as an untyped pointer. The palette's
// offset is fixed by the assertion below, so new fields belong after it.
struct ConversionInfo {
    uint32_t entryCount;
    uint32_t mode;
    uint8_t palette[256 * 4];
    // Kernel side: fields the filter never reads.
    uint8_t lookup[256];
    int32_t sourceBits;
    int32_t outputBits;
};
static_assert(offsetof(ConversionInfo, palette) == kConversionPaletteOffset);

bool validOutputDepth(int32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24;
}

// Scales 0..255 to 0..2^bits - 1, rounding to the nearest level. With 1 bit, 127 gives 254 / 255 =
// 0 and 128 gives 255 / 255 = 1; with 2 bits, 100 gives 427 / 255 = 1.
uint8_t quantize(uint8_t luminance, int32_t bits) {
    const uint32_t levels = (1u << bits) - 1;
    return static_cast<uint8_t>((luminance * levels + 127) / 255);
}

// Spreads 2^bits grays evenly from black to white, so that entry i shows the level quantize means
// by i: 2 bits give 0, 85, 170 and 255. bits must be at least 1, or the division is by zero.
void fillGrayRamp(uint8_t* palette, int32_t bits) {
    const int32_t count = 1 << bits;
    for (int32_t i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(i * 255 / (count - 1));
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = level;
        palette[4 * i + 3] = 0;
    }
}

// Index of pixel x in a packed row of `bits` bits per pixel.
inline uint32_t packedAt(const uint8_t* row, int32_t x, int32_t bits) {
    // For 2 bits and x = 5: four pixels a byte, so byte 1, and shift 8 - 2 * 2 = 4 picks its
    // second pair of bits from the top.
    const int32_t perByte = 8 / bits;
    const int32_t shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// The inverse of packedAt. It only sets bits, so the row must be zero beforehand, and value must
// fit in bits or it spills into the pixel to the left.
inline void packInto(uint8_t* row, int32_t x, int32_t bits, uint32_t value) {
    const int32_t perByte = 8 / bits;
    const int32_t shift = 8 - bits * (x % perByte + 1);
    row[x / perByte] |= static_cast<uint8_t>(value << shift);
}

inline void directRgb(const uint8_t* row, int32_t x, int32_t bits, uint32_t& r, uint32_t& g,
                      uint32_t& b) {
    switch (bits) {
    case 16: {
        // Five bits a channel in a little-endian word, red highest; the top bit is ignored.
        // Repeating the upper bits below makes the range full: 31 becomes 248 + 7 = 255, and 16
        // becomes 132.
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        auto expand = [](uint32_t five) { return (five << 3) | (five >> 2); };
        r = expand((v >> 10) & 31);
        g = expand((v >> 5) & 31);
        b = expand(v & 31);
        break;
    }
    case 24:
        b = row[3 * x];
        g = row[3 * x + 1];
        r = row[3 * x + 2];
        break;
    default: // 32
        b = row[4 * x];
        g = row[4 * x + 1];
        r = row[4 * x + 2];
        break;
    }
}

// Writes 3 * width bytes and leaves the padding to the caller. bgr selects the byte order of the
// output: blue first when true, red first otherwise.
void convertToRgb(const KernelBitmap& source, const uint8_t* in, uint8_t* out, bool bgr) {
    const int32_t bits = source.bitsPerPixel;
    const int32_t width = source.width;
    const int32_t red = bgr ? 2 : 0;
    const int32_t blue = bgr ? 0 : 2;
    if (bits == 24) {
        if (bgr) {
            std::memcpy(out, in, 3 * static_cast<size_t>(width));
        } else {
            kernel::swapRedBlue(in, out, width);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x, out += 3) {
        uint32_t r = 0, g = 0, b = 0;
        if (bits <= 8) {
            const uint8_t* entry = source.palette + 4 * packedAt(in, x, bits);
            b = entry[0];
            g = entry[1];
            r = entry[2];
        } else {
            directRgb(in, x, bits, r, g, b);
        }
        out[red] = static_cast<uint8_t>(r);
        out[1] = static_cast<uint8_t>(g);
        out[blue] = static_cast<uint8_t>(b);
    }
}

} // namespace

extern "C" int32_t kernelPrepareRows(KernelBitmap* source, KernelBitmap** preparedBitmap,
                                     int32_t bitsPerPixel, int32_t* flags, uint8_t** rowBuffer,
                                     int32_t, int32_t conversionValueA, int32_t,
                                     void** conversionInfo) {
    if (preparedBitmap == nullptr || rowBuffer == nullptr || conversionInfo == nullptr ||
        flags == nullptr) {
        return kResultInvalidRequest.code();
    }
    *preparedBitmap = nullptr;
    *rowBuffer = nullptr;
    *conversionInfo = nullptr;
    // The outputs are null by now, so after any failure from here on kernelFinishRows finds
    // nothing to free.
    if (source == nullptr || kernelBitmapRowAt(source, 0) == nullptr ||
        !validOutputDepth(bitsPerPixel)) {
        return kResultInvalidRequest.code();
    }
    // Rows are padded to a multiple of 4 bytes: 11 pixels at 24 bits are 264 bits, or 33 bytes,
    // and take 36. The sum is made in 64 bits because the allocator and the record take only an
    // int32_t.
    const int64_t bytesPerLine = (static_cast<int64_t>(bitsPerPixel) * source->width + 31) / 32 * 4;
    if (bytesPerLine > INT32_MAX) {
        return kResultInvalidRequest.code();
    }
    auto* prepared = static_cast<KernelBitmap*>(kernelMemAlloc(kKernelBitmapRecordSize));
    auto* info = static_cast<ConversionInfo*>(kernelMemAlloc(sizeof(ConversionInfo)));
    auto* buffer = static_cast<uint8_t*>(kernelMemAlloc(static_cast<int32_t>(bytesPerLine)));
    // Checked together after all three requests; kernelMemFree ignores null, so whichever
    // succeeded are released.
    if (prepared == nullptr || info == nullptr || buffer == nullptr) {
        kernelMemFree(prepared);
        kernelMemFree(info);
        kernelMemFree(buffer);
        return kResultNoMemory.code();
    }
    // The allocator does not clear its blocks. The record only describes the output, and its pixel
    // pointer stays null.
    std::memset(prepared, 0, kKernelBitmapRecordSize);
    prepared->width = source->width;
    prepared->height = source->height;
    prepared->bitsPerPixel = bitsPerPixel;
    prepared->bytesPerLine = static_cast<int32_t>(bytesPerLine);
    prepared->rowOrder = source->rowOrder;
    prepared->xResolution = source->xResolution;
    prepared->yResolution = source->yResolution;

    std::memset(info, 0, sizeof *info);
    info->sourceBits = source->bitsPerPixel;
    info->outputBits = bitsPerPixel;
    const bool paletted = source->bitsPerPixel <= 8;
    const bool grayAsked = conversionValueA == kRowConversionGray;
    if (bitsPerPixel == 24) {
        info->mode = static_cast<uint32_t>(Mode::Rgb);
        // Direct colour has no indices, so entryCount stays 0; the palette still gets a full gray
        // ramp.
        fillGrayRamp(info->palette, 8);
    } else if (paletted && bitsPerPixel != 1 && !grayAsked &&
               source->bitsPerPixel <= bitsPerPixel) {
        // The indices fit unchanged in the output depth, so the colours travel in the palette: 4
        // bits to 8 keeps index 11 as 11 and copies 16 entries, 64 bytes.
        info->mode = static_cast<uint32_t>(Mode::CopyIndex);
        std::memcpy(info->palette, source->palette, 4u << source->bitsPerPixel);
        info->entryCount = 1u << source->bitsPerPixel;
    } else {
        if (paletted) {
            info->mode = static_cast<uint32_t>(Mode::Lookup);
            // Luminance is worked out once for each palette entry here, so that kernelGetRow needs
            // only a table lookup for each pixel.
            for (int32_t i = 0; i < (1 << source->bitsPerPixel); ++i) {
                const uint8_t* entry = source->palette + 4 * i;
                info->lookup[i] =
                    quantize(kernelLuminance(entry[2], entry[1], entry[0]), bitsPerPixel);
            }
        } else {
            info->mode = static_cast<uint32_t>(Mode::Gray);
        }
        if (bitsPerPixel == 1 && source->bitsPerPixel == 1) {
            std::memcpy(info->palette, source->palette, 8);
        } else {
            fillGrayRamp(info->palette, bitsPerPixel);
        }
        info->entryCount = 1u << bitsPerPixel;
    }
    *preparedBitmap = prepared;
    *rowBuffer = buffer;
    *conversionInfo = info;
    return kResultOk.code();
}

extern "C" int32_t kernelGetRow(KernelBitmap* source, KernelBitmap* preparedBitmap,
                                uint8_t* rowBuffer, int32_t rowIndex, int32_t, int32_t flags,
                                int32_t, int32_t, void* conversionInfo) {
    if (source == nullptr || preparedBitmap == nullptr || rowBuffer == nullptr ||
        conversionInfo == nullptr || rowIndex < 0 || rowIndex >= source->height ||
        kernelBitmapRowAt(source, 0) == nullptr || preparedBitmap->width != source->width) {
        return kResultInvalidRequest.code();
    }
    const auto& info = *static_cast<const ConversionInfo*>(conversionInfo);
    // rowIndex counts rows as they lie in memory, whichever way up the image is; the prepared
    // record carries the source's rowOrder along to tell.
    const uint8_t* in =
        source->pixels + static_cast<size_t>(rowIndex) * static_cast<size_t>(source->bytesPerLine);
    const int32_t width = source->width;
    const int32_t outBits = info.outputBits;
    const auto rowBytes = static_cast<size_t>(preparedBitmap->bytesPerLine);
    if (static_cast<Mode>(info.mode) == Mode::Rgb) {
        // Every byte of the pixels is written: only the padding is cleared.
        const size_t pixelBytes = 3 * static_cast<size_t>(width);
        // Without this check the unsigned subtraction below would wrap and clear far past the
        // buffer.
        if (rowBytes < pixelBytes) {
            return kResultInvalidRequest.code();
        }
        std::memset(rowBuffer + pixelBytes, 0, rowBytes - pixelBytes);
    } else {
        // packInto needs a zeroed row, and the buffer still holds the previous one.
        std::memset(rowBuffer, 0, rowBytes);
    }
    switch (static_cast<Mode>(info.mode)) {
    case Mode::Rgb:
        convertToRgb(*source, in, rowBuffer, (flags & kSaveFlagNativeBgr) != 0);
        break;
    case Mode::CopyIndex:
        if (info.sourceBits == outBits) {
            std::memcpy(rowBuffer, in, static_cast<size_t>((width * outBits + 7) / 8));
            // Bits past the last pixel stay zero.
            const int32_t tail = (width * outBits) % 8;
            // 13 pixels of 4 bits are 52 bits: 7 bytes are copied, tail is 4, and the mask 0xf0
            // clears the low half of byte 6.
            if (tail != 0) {
                rowBuffer[(width * outBits) / 8] &= static_cast<uint8_t>(0xff << (8 - tail));
            }
        } else {
            for (int32_t x = 0; x < width; ++x) {
                packInto(rowBuffer, x, outBits, packedAt(in, x, info.sourceBits));
            }
        }
        break;
    case Mode::Lookup:
        if (info.sourceBits == 1 && outBits == 1) {
            // Whole bytes: copied, inverted, or all one value by the table.
            const size_t bytes = static_cast<size_t>((width + 7) / 8);
            // Each table value is widened to a whole byte to treat eight pixels at once. If the
            // table maps 0 to 1 and 1 to 0, zero is 0xff and one is 0x00, and an input byte 0xa5
            // comes out as 0x5a.
            const uint8_t zero = info.lookup[0] != 0 ? 0xff : 0x00;
            const uint8_t one = info.lookup[1] != 0 ? 0xff : 0x00;
            for (size_t i = 0; i < bytes; ++i) {
                rowBuffer[i] = static_cast<uint8_t>((in[i] & one) | (~in[i] & zero));
            }
            const int32_t tail = width % 8;
            // Inverting also turns zero padding into ones, so the unused bits are cleared: width
            // 13 leaves a tail of 5 and the mask 0xf8.
            if (tail != 0) {
                rowBuffer[bytes - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
            }
            break;
        }
        for (int32_t x = 0; x < width; ++x) {
            packInto(rowBuffer, x, outBits, info.lookup[packedAt(in, x, info.sourceBits)]);
        }
        break;
    case Mode::Gray:
        for (int32_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            directRgb(in, x, info.sourceBits, r, g, b);
            packInto(rowBuffer, x, outBits, quantize(kernelLuminance(r, g, b), outBits));
        }
        break;
    default:
        return kResultInvalidRequest.code();
    }
    return kResultOk.code();
}

// Takes the addresses of the pointers and sets each to null once freed, so a second call does no
// harm. Null addresses are skipped.
extern "C" int32_t kernelFinishRows(KernelBitmap*, KernelBitmap** preparedBitmap, int32_t*,
                                    uint8_t** rowBuffer, void** conversionInfo) {
    if (preparedBitmap != nullptr) {
        kernelMemFree(*preparedBitmap);
        *preparedBitmap = nullptr;
    }
    if (rowBuffer != nullptr) {
        kernelMemFree(*rowBuffer);
        *rowBuffer = nullptr;
    }
    if (conversionInfo != nullptr) {
        kernelMemFree(*conversionInfo);
        *conversionInfo = nullptr;
    }
    return kResultOk.code();
}

extern "C" void kernelFillRowServices(SaveRequest* request) {
    if (request == nullptr) {
        return;
    }
    // The three go in together: kernelGetRow depends on the record kernelPrepareRows builds, and
    // kernelFinishRows releases it with the matching allocator.
    request->prepareRows = kernelPrepareRows;
    request->getRow = kernelGetRow;
    request->finishRows = kernelFinishRows;
}
