// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's bitmap record: pixel storage and palette hang from private
// fields of the 164-byte record.
#include "base/result.h"
#include "kernel/pixel_memory.h"
#include "kernel/pixel_swap.h"
#include "platform/win_api.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <cstdlib>
#include <cstring>

namespace {

// Written by kernelBitmapCreate once the storage hangs from the record and cleared by
// kernelBitmapFree; the services take a record without it as holding no bitmap.
constexpr uint32_t kLiveBitmap = 0x424d4b31; // "BMK1"
constexpr int kPaletteBytes = 256 * 4;

bool validDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Refuses null as well as zeroed and freed records. The mark is read from the record itself, so a
// record that was never created must at least be initialised.
bool isLive(const KernelBitmap* bitmap) {
    return bitmap != nullptr && bitmap->kernelMagic == kLiveBitmap;
}

// Spreads 0 to 255 evenly over the 2^bits entries: 1 bit gives 0 and 255, 4 bits give steps of 17,
// 8 bits give the index itself. An entry is four bytes, blue, green, red and a zero filler.
void fillGrayRamp(uint8_t* palette, int32_t bits) {
    const int count = 1 << bits;
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<uint8_t>(count == 1 ? 0 : i * 255 / (count - 1));
        palette[4 * i + 0] = level;
        palette[4 * i + 1] = level;
        palette[4 * i + 2] = level;
        palette[4 * i + 3] = 0;
    }
}

// Row of storage index s (0 = first stored row).
uint8_t* storedRow(const KernelBitmap* bitmap, int32_t s) {
    // Both factors are widened first, because the byte offset of a late row in a large bitmap may
    // not fit 32 bits.
    return bitmap->pixels + static_cast<size_t>(s) * static_cast<size_t>(bitmap->bytesPerLine);
}

} // namespace

// Rejected arguments leave the record untouched, while a failed allocation leaves it zeroed, so
// that the other services refuse it. The old contents are overwritten without being freed; a
// record that still owns pixels must go through kernelBitmapFree first.
extern "C" int32_t kernelBitmapCreate(KernelBitmap* bitmap, int32_t width, int32_t height,
                                      int32_t bitsPerPixel, int32_t rowOrder) {
    if (bitmap == nullptr || !validDepth(bitsPerPixel) || width <= 0 || height <= 0) {
        return kResultInvalidRequest.code();
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes. The 64-bit arithmetic keeps large widths from overflowing before the limits
    // are checked.
    const int64_t bytesPerLine = (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    if (bytesPerLine > INT32_MAX || bytesPerLine * height > kKernelMaxBitmapBytes) {
        return kResultInvalidRequest.code();
    }
    std::memset(bitmap, 0, sizeof *bitmap);
    uint8_t* pixels = kernel::allocatePixels(static_cast<size_t>(bytesPerLine * height), true);
    if (pixels == nullptr) {
        return kResultNoMemory.code();
    }
    uint8_t* palette = nullptr;
    // Only depths up to 8 bits get a palette; above that the pointer stays null, which the palette
    // setters use to refuse the bitmap.
    if (bitsPerPixel <= 8) {
        palette = static_cast<uint8_t*>(std::calloc(1, kPaletteBytes));
        if (palette == nullptr) {
            kernel::freePixels(pixels);
            return kResultNoMemory.code();
        }
        fillGrayRamp(palette, bitsPerPixel);
    }
    bitmap->pixels = pixels;
    bitmap->palette = palette;
    bitmap->kernelMagic = kLiveBitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->bytesPerLine = static_cast<int32_t>(bytesPerLine);
    bitmap->colorCount = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
    // Stored as 1 (top row first) or -1 (bottom row first); a value other than 1 counts as -1.
    bitmap->rowOrder = rowOrder == 1 ? 1 : -1;
    bitmap->xResolution = 0;
    bitmap->yResolution = 0;
    return kResultOk.code();
}

// Here y counts from the top of the picture whatever the storage order: with height 10 and order
// -1, y 0 is stored row 9. The pixel functions rely on the null result for their check of the
// record and of y.
extern "C" uint8_t* kernelBitmapRowAt(const KernelBitmap* bitmap, int32_t y) {
    if (!isLive(bitmap) || y < 0 || y >= bitmap->height) {
        return nullptr;
    }
    return storedRow(bitmap, bitmap->rowOrder == 1 ? y : bitmap->height - 1 - y);
}

// Gives the bitmap's own palette, not a copy, so the pointer ends with kernelBitmapFree; it is
// null above 8 bits.
extern "C" uint8_t* kernelBitmapPaletteEntries(const KernelBitmap* bitmap) {
    return isLive(bitmap) ? bitmap->palette : nullptr;
}

// Gives 0xRRGGBB. A position outside the bitmap gives 0, which a caller cannot tell from black.
extern "C" uint32_t kernelBitmapPixelRgb(const KernelBitmap* bitmap, int32_t x, int32_t y) {
    const uint8_t* row = kernelBitmapRowAt(bitmap, y);
    if (row == nullptr || x < 0 || x >= bitmap->width) {
        return 0;
    }
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
    switch (bitmap->bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const int bits = bitmap->bitsPerPixel;
        const int perByte = 8 / bits;
        const uint8_t byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits: at 1 bit, x 10 is in byte 1 with shift 8 -
        // (2 + 1) = 5.
        const int shift = 8 - bits * (x % perByte + 1);
        const int index = (byte >> shift) & ((1 << bits) - 1);
        const uint8_t* entry = bitmap->palette + 4 * index;
        return rgb(entry[2], entry[1], entry[0]);
    }
    case 16: {
        // Low byte first, with five bits each for red (bits 10 to 14), green and blue; the top bit
        // is ignored.
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        // Repeating the top bits at the bottom makes the range reach its end: 31 becomes 248 + 7 =
        // 255, and 0 stays 0.
        auto expand = [](uint32_t five) { return (five << 3) | (five >> 2); };
        return rgb(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    case 24:
        return rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32:
        return rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default:
        return 0;
    }
}

extern "C" int32_t kernelBitmapRowRgb(const KernelBitmap* bitmap, int32_t y, uint8_t* rgb) {
    const uint8_t* row = kernelBitmapRowAt(bitmap, y);
    if (row == nullptr || rgb == nullptr) {
        return kResultInvalidRequest.code();
    }
    const int32_t width = bitmap->width;
    switch (bitmap->bitsPerPixel) {
    case 24:
        kernel::swapRedBlue(row, rgb, width);
        return kResultOk.code();
    case 32:
        kernel::bgrxToRgb(row, rgb, width);
        return kResultOk.code();
    case 1:
    case 4:
    case 8: {
        const int bits = bitmap->bitsPerPixel;
        const int perByte = 8 / bits;
        const int mask = (1 << bits) - 1;
        for (int32_t x = 0; x < width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            const uint8_t* entry = bitmap->palette + 4 * ((row[x / perByte] >> shift) & mask);
            rgb[3 * x] = entry[2];
            rgb[3 * x + 1] = entry[1];
            rgb[3 * x + 2] = entry[0];
        }
        return kResultOk.code();
    }
    default:
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t value = kernelBitmapPixelRgb(bitmap, x, y);
            rgb[3 * x] = (value >> 16) & 0xff;
            rgb[3 * x + 1] = (value >> 8) & 0xff;
            rgb[3 * x + 2] = value & 0xff;
        }
        return kResultOk.code();
    }
}

// Up to 8 bits the value is a palette index, above that it is 0xRRGGBB. Positions outside the
// bitmap are ignored.
extern "C" void kernelBitmapSetPixel(KernelBitmap* bitmap, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = kernelBitmapRowAt(bitmap, y);
    if (row == nullptr || x < 0 || x >= bitmap->width) {
        return;
    }
    const uint8_t r = (value >> 16) & 0xff, g = (value >> 8) & 0xff, b = value & 0xff;
    switch (bitmap->bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        const int bits = bitmap->bitsPerPixel;
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        const uint8_t mask = static_cast<uint8_t>(((1 << bits) - 1) << shift);
        uint8_t& byte = row[x / perByte];
        // Replaces this pixel's bits and keeps its neighbours in the byte. The mask also cuts an
        // index that is too large: 0x1f at 4 bits is stored as 0xf.
        byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
        break;
    }
    case 16: {
        // Drops the low three bits of each channel, so a colour read back may differ slightly from
        // the one set.
        const uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        row[2 * x] = v & 0xff;
        row[2 * x + 1] = (v >> 8) & 0xff;
        break;
    }
    case 24:
        row[3 * x] = b;
        row[3 * x + 1] = g;
        row[3 * x + 2] = r;
        break;
    case 32:
        row[4 * x] = b;
        row[4 * x + 1] = g;
        row[4 * x + 2] = r;
        row[4 * x + 3] = 0;
        break;
    default:
        break;
    }
}

// Makes a deep copy with its own pixels and palette. The destination is written only after both
// allocations succeed, so a failure leaves it as it was; storage it already owned is not freed.
extern "C" int32_t kernelBitmapCopy(KernelBitmap* destination, const KernelBitmap* source,
                                    int32_t recordSize) {
    if (destination == nullptr || !isLive(source) || recordSize != kKernelBitmapRecordSize) {
        return kResultInvalidRequest.code();
    }
    const size_t bytes =
        static_cast<size_t>(source->bytesPerLine) * static_cast<size_t>(source->height);
    uint8_t* pixels = kernel::allocatePixels(bytes, false);
    uint8_t* palette =
        source->palette != nullptr ? static_cast<uint8_t*>(std::malloc(kPaletteBytes)) : nullptr;
    // A missing palette is an error only if the source has one. Either allocation can fail alone,
    // so the other is released here.
    if (pixels == nullptr || (source->palette != nullptr && palette == nullptr)) {
        kernel::freePixels(pixels);
        std::free(palette);
        return kResultNoMemory.code();
    }
    std::memcpy(pixels, source->pixels, bytes);
    if (palette != nullptr) {
        std::memcpy(palette, source->palette, kPaletteBytes);
    }
    // This brings over the size, order and live mark, but also the source's pointers. They must be
    // replaced at once, or both records would free the same storage.
    std::memcpy(destination, source, sizeof *destination);
    destination->pixels = pixels;
    destination->palette = palette;
    return kResultOk.code();
}

// Clearing the mark turns a second call on the same record into a no-op. The record itself belongs
// to the caller and is not freed.
extern "C" void kernelBitmapFree(KernelBitmap* bitmap) {
    if (!isLive(bitmap)) {
        return;
    }
    kernel::freePixels(bitmap->pixels);
    std::free(bitmap->palette);
    bitmap->pixels = nullptr;
    bitmap->palette = nullptr;
    bitmap->kernelMagic = 0;
}

// Takes four-byte entries in the palette's own order, blue first. A count above the depth's 2^bits
// is cut, and entries past a shorter count keep their colours.
extern "C" int32_t kernelBitmapPutColors(KernelBitmap* bitmap, const uint8_t* entries,
                                         int32_t count) {
    if (!isLive(bitmap) || bitmap->palette == nullptr || entries == nullptr || count < 0) {
        return kResultInvalidRequest.code();
    }
    const int32_t limit = 1 << bitmap->bitsPerPixel;
    const int32_t n = count < limit ? count : limit;
    for (int32_t i = 0; i < n; ++i) {
        // Only the three colour bytes are taken; the caller's fourth byte is replaced by zero.
        std::memcpy(bitmap->palette + 4 * i, entries + 4 * i, 3);
        bitmap->palette[4 * i + 3] = 0;
    }
    return kResultOk.code();
}

extern "C" int32_t kernelBitmapSetRowOrder(KernelBitmap* destination, KernelBitmap* bitmap,
                                           int32_t recordSize, int32_t order) {
    if (!isLive(bitmap) || recordSize != kKernelBitmapRecordSize) {
        return kResultInvalidRequest.code();
    }
    KernelBitmap* target = bitmap;
    if (destination != nullptr && destination != bitmap) {
        if (const Result r = Result::fromCode(kernelBitmapCopy(destination, bitmap, recordSize));
            !r.ok()) {
            return r.code();
        }
        target = destination;
    }
    const int32_t wanted = order == 1 ? 1 : -1;
    if (target->rowOrder == wanted) {
        return kResultOk.code();
    }
    // Reverse the stored rows so that every row keeps showing where it was.
    const size_t line = static_cast<size_t>(target->bytesPerLine);
    for (int32_t top = 0, bottom = target->height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = storedRow(target, top);
        uint8_t* b = storedRow(target, bottom);
        for (size_t i = 0; i < line; ++i) {
            const uint8_t t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
    target->rowOrder = wanted;
    return kResultOk.code();
}

// Loads the colours of a GDI palette, reordering each entry from red first to blue first. If the
// handle yields fewer entries than the depth allows, the remaining ones keep their colours.
extern "C" int32_t kernelBitmapSetPalette(KernelBitmap* bitmap, void* paletteHandle) {
    if (!isLive(bitmap) || bitmap->palette == nullptr || paletteHandle == nullptr) {
        return kResultInvalidRequest.code();
    }
    PALETTEENTRY entries[256];
    // At most 256, since only bitmaps of up to 8 bits have a palette, so the call cannot overrun
    // the array.
    const UINT limit = 1u << bitmap->bitsPerPixel;
    const UINT n = GetPaletteEntries(paletteHandle, 0, limit, entries);
    if (n == 0) {
        return kResultInvalidRequest.code();
    }
    for (UINT i = 0; i < n; ++i) {
        bitmap->palette[4 * i + 0] = entries[i].peBlue;
        bitmap->palette[4 * i + 1] = entries[i].peGreen;
        bitmap->palette[4 * i + 2] = entries[i].peRed;
        bitmap->palette[4 * i + 3] = 0;
    }
    return kResultOk.code();
}
