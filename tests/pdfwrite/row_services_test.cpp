// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's row services: every stored depth and row order, converted
// to every depth a PDF page takes, checked pixel by pixel against the
// conversion of kernel/row_services.h.
#include "base/result.h"
#include "kernel/row_services.h"
#include "kernel/test_hooks.h"
#include "save_fixture.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the kernel's row conversion directly and compares what it delivers with colours computed
// separately from the source bitmap. Prepared carries the state of one conversion:
// kernelPrepareRows fills in the target bitmap, the row buffer, the conversion information and the
// flags, kernelGetRow writes one row at a time into that buffer, and kernelFinishRows releases
// them and sets the pointers back to null. Calls must come in that order, with the source bitmap
// kept until the finish call is done. Since each kernelGetRow overwrites the buffer, a row has to
// be checked before the next is fetched.
struct Prepared {
    KernelBitmap* bitmap = nullptr;
    uint8_t* row = nullptr;
    void* info = nullptr;
    int32_t flags = 0;
};

// The colour a delivered pixel stands for.
uint32_t deliveredColor(const Prepared& p, int32_t x, int32_t bits, bool bgr) {
    // At 24 bits the row holds the colour itself, with blue first when bgr is set and red first
    // otherwise.
    if (bits == 24) {
        const uint8_t* px = p.row + 3 * x;
        return bgr ? (px[2] << 16) | (px[1] << 8) | px[0] : (px[0] << 16) | (px[1] << 8) | px[2];
    }
    // Pixels are packed from the high bits down. With 2 bits and x = 5 there are 4 pixels in a
    // byte, so the pixel is in byte 1 at shift 8 - 2 * (1 + 1) = 4.
    const int32_t perByte = 8 / bits;
    const uint32_t index =
        (p.row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
    // One-bit rows have a fixed meaning, so the palette is not consulted; it may be in the
    // opposite order.
    if (bits == 1) {
        return index == 0 ? 0x000000 : 0xffffff; // 0 is black
    }
    // An entry has four bytes, with blue at 0, green at 1 and red at 2.
    const uint8_t* entry =
        static_cast<const uint8_t*>(p.info) + kConversionPaletteOffset + 4 * index;
    return (entry[2] << 16) | (entry[1] << 8) | entry[0];
}

// Widths around the five- and four-pixel steps of the 24-bit conversion
// (each of its three loops runs in some), and rows ending off a 32-bit
// boundary.
TEST(RowServices, ConvertEveryStoredDepthToEveryPageDepth) {
    for (int32_t width : {1, 3, 4, 5, 6, 9, 10, 37}) {
        for (int32_t stored : {1, 4, 8, 16, 24, 32}) {
            for (int32_t order : {1, -1}) {
                for (int32_t bits : {1, 2, 4, 8, 24}) {
                    for (bool bgr : {false, true}) {
                        // The byte order matters for 24-bit rows alone; the other depths run once.
                        if (bgr && bits != 24) {
                            continue;
                        }
                        KernelBitmap bitmap{};
                        ASSERT_EQ(kernelBitmapCreate(&bitmap, width, 5, stored, order), kResultOk);
                        writertest::fillPattern(bitmap);
                        Prepared p;
                        p.flags = bgr ? kSaveFlagNativeBgr : 0;
                        ASSERT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, bits, &p.flags, &p.row, 1,
                                                    0, 0, &p.info),
                                  kResultOk);
                        EXPECT_EQ(p.bitmap->width, width);
                        EXPECT_EQ(p.bitmap->bitsPerPixel, bits);
                        // Rows are padded to whole 32-bit words: 37 pixels of 24 bits are 888
                        // bits, (888 + 31) / 32 is 28 words, so 112 bytes for 111 bytes of pixels.
                        EXPECT_EQ(p.bitmap->bytesPerLine, (bits * width + 31) / 32 * 4);
                        const auto rowBytes = static_cast<size_t>(p.bitmap->bytesPerLine);
                        for (int32_t s = 0; s < 5; ++s) {
                            // Whatever the buffer held before, the padding comes out zero.
                            std::memset(p.row, 0xa5, rowBytes);
                            ASSERT_EQ(
                                kernelGetRow(&bitmap, p.bitmap, p.row, s, 1, p.flags, 0, 0, p.info),
                                kResultOk);
                            // Rows are requested in stored order, while expectedColor counts from
                            // the top of the picture. With order -1 and 5 rows, stored row 0 is
                            // picture row 4.
                            const int32_t y = order == 1 ? s : 4 - s;
                            for (int32_t x = 0; x < width; ++x) {
                                ASSERT_EQ(deliveredColor(p, x, bits, bgr),
                                          writertest::expectedColor(bitmap, x, y, bits))
                                    << stored << " bits, order " << order << " to " << bits
                                    << " at " << x << "," << y;
                            }
                            // Bits past the last pixel are zero.
                            if (bits < 8 && (width * bits) % 8 != 0) {
                                // For 5 pixels of 2 bits, 10 bits are used: byte 1 holds two of
                                // them, and the mask 0xff >> 2 = 0x3f covers the six spare ones.
                                EXPECT_EQ(p.row[width * bits / 8] & (0xff >> ((width * bits) % 8)),
                                          0);
                            }
                            // Starts at the first byte without pixel bits: 5 pixels of 2 bits fill
                            // part of 2 bytes, so bytes 2 and 3 of the 4-byte row must be zero.
                            for (size_t i = (static_cast<size_t>(width) * bits + 7) / 8;
                                 i < rowBytes; ++i) {
                                ASSERT_EQ(p.row[i], 0) << width << " wide, byte " << i;
                            }
                        }
                        EXPECT_EQ(kernelFinishRows(&bitmap, &p.bitmap, &p.flags, &p.row, &p.info),
                                  kResultOk);
                        EXPECT_EQ(p.bitmap, nullptr);
                        EXPECT_EQ(p.row, nullptr);
                        EXPECT_EQ(p.info, nullptr);
                        kernelBitmapFree(&bitmap);
                    }
                }
            }
        }
    }
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

TEST(RowServices, OneBitRowsAreZeroForBlackWhateverThePaletteOrder) {
    for (bool inverted : {false, true}) {
        KernelBitmap bitmap{};
        ASSERT_EQ(kernelBitmapCreate(&bitmap, 8, 1, 1, 1), kResultOk);
        writertest::fillPattern(bitmap, inverted);
        // Written after fillPattern, so the palette order stays and just the indices are replaced.
        kernelBitmapRowAt(&bitmap, 0)[0] = 0x0f; // indices 0,0,0,0,1,1,1,1
        Prepared p;
        ASSERT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, 1, &p.flags, &p.row, 1, 0, 0, &p.info),
                  kResultOk);
        ASSERT_EQ(kernelGetRow(&bitmap, p.bitmap, p.row, 0, 1, 0, 0, 0, p.info), kResultOk);
        // With the inverted palette index 0 is white, so the four leading pixels come out as ones:
        // 0x0f becomes 0xf0.
        EXPECT_EQ(p.row[0], inverted ? 0xf0 : 0x0f);
        // The conversion information keeps the bitmap's own palette order.
        EXPECT_EQ(
            std::memcmp(static_cast<uint8_t*>(p.info) + 8, kernelBitmapPaletteEntries(&bitmap), 8),
            0);
        EXPECT_EQ(kernelFinishRows(&bitmap, &p.bitmap, &p.flags, &p.row, &p.info), kResultOk);
        kernelBitmapFree(&bitmap);
    }
}

TEST(RowServices, GrayAskedGivesTheGrayPictureOfAPaletteBitmap) {
    KernelBitmap bitmap{};
    ASSERT_EQ(kernelBitmapCreate(&bitmap, 16, 1, 8, 1), kResultOk);
    writertest::fillPattern(bitmap);
    Prepared p;
    // The gray request is given to both the prepare and the row call.
    ASSERT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, 8, &p.flags, &p.row, 1, kRowConversionGray, 0,
                                &p.info),
              kResultOk);
    ASSERT_EQ(kernelGetRow(&bitmap, p.bitmap, p.row, 0, 1, 0, kRowConversionGray, 0, p.info),
              kResultOk);
    for (int32_t x = 0; x < 16; ++x) {
        const uint32_t rgb = kernelBitmapPixelRgb(&bitmap, x, 0);
        // The delivered byte is the gray value itself, not an index into the bitmap's palette.
        EXPECT_EQ(p.row[x], kernelLuminance(rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff));
    }
    EXPECT_EQ(kernelFinishRows(&bitmap, &p.bitmap, &p.flags, &p.row, &p.info), kResultOk);
    kernelBitmapFree(&bitmap);
}

TEST(RowServices, RefuseBadDepthsIndicesAndMissingMemory) {
    KernelBitmap bitmap{};
    ASSERT_EQ(kernelBitmapCreate(&bitmap, 4, 4, 24, 1), kResultOk);
    Prepared p;
    // 16 and 32 are valid depths for a stored bitmap but not for a page. A refused call must leave
    // the row pointer null, so there is nothing to finish.
    for (int32_t bits : {0, 3, 16, 32}) {
        EXPECT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, bits, &p.flags, &p.row, 1, 0, 0, &p.info),
                  kResultInvalidRequest);
        EXPECT_EQ(p.row, nullptr);
    }
    kernelFaultAllocationsAfter(1);
    EXPECT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, 24, &p.flags, &p.row, 1, 0, 0, &p.info),
              kResultNoMemory);
    kernelFaultAllocationsAfter(-1);
    // Zero is expected while the source bitmap is still allocated, so this looks at what the
    // failed prepare call left behind, not at the bitmap's own pixels.
    EXPECT_EQ(kernelLiveBlocks(), 0);
    ASSERT_EQ(kernelPrepareRows(&bitmap, &p.bitmap, 24, &p.flags, &p.row, 1, 0, 0, &p.info),
              kResultOk);
    // The bitmap has rows 0 to 3; 4 and -1 are the nearest values outside. After both refusals the
    // conversion must still finish normally.
    EXPECT_EQ(kernelGetRow(&bitmap, p.bitmap, p.row, 4, 1, 0, 0, 0, p.info), kResultInvalidRequest);
    EXPECT_EQ(kernelGetRow(&bitmap, p.bitmap, p.row, -1, 1, 0, 0, 0, p.info),
              kResultInvalidRequest);
    EXPECT_EQ(kernelFinishRows(&bitmap, &p.bitmap, &p.flags, &p.row, &p.info), kResultOk);
    kernelBitmapFree(&bitmap);
}

} // namespace
