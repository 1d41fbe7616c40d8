// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's save services: every code of saveFile and saveMemory, from
// bitmaps of each accepted depth and palette order, read back by jbig2dec
// and the PDF readers; refusals; the save options record.
#include "base/result.h"
#include "codec_checks.h"
#include "companions/codecs/format_codes.h"
#include "kernel/save_services.h"
#include "kernel/test_hooks.h"
#include "kernel_bitmaps.h"
#include "platform/win_api.h"
#include <pdffilter/kernel.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace codectest;
using companiontest::OwnedBitmap;

namespace {

// Saves kernel bitmaps through the file and memory services, then checks the coded streams with
// independent decoders. An expected picture is computed from the bitmap's own pixels through a
// colour rule, the stream is paired with the PDF image entries that describe it, and the readers'
// worst match is compared with that picture. Lossless codes must match exactly, which is an
// infinite PSNR, while JPEG gets a lower bound. The later tests need no readers: they cover
// refused requests, injected failures and the save options, which are state shared by the process.
constexpr double kExact = std::numeric_limits<double>::infinity();

// Integer luminance with weights that sum to 1000; adding 500 rounds to nearest. Pure red gives
// (299 * 255 + 500) / 1000 = 76, and the multiplication copies that byte into all three channels:
// 0x4C4C4C.
uint32_t luminanceGray(uint32_t rgb) {
    const uint32_t l =
        (299 * ((rgb >> 16) & 255) + 587 * ((rgb >> 8) & 255) + 114 * (rgb & 255) + 500) / 1000;
    return l * 0x010101u;
}

// What the bitmap shows, through a per-colour rule.
template <typename Rule> Picture pictureOfBitmap(const KernelBitmap& bitmap, Rule rule) {
    Picture picture;
    picture.width = bitmap.width;
    picture.height = bitmap.height;
    // Pixels go in row by row from y = 0, so the expected picture has one layout whatever row
    // order the bitmap is stored in.
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            picture.rgb.push_back(rule(kernelBitmapPixelRgb(&bitmap, x, y)));
        }
    }
    return picture;
}

// Reduces a colour to black or white at the middle of the range: luminance 127 becomes black, 128
// becomes white. It is the expected result wherever a bitmap is coded as 1-bit gray.
uint32_t inkRule(uint32_t rgb) {
    return (luminanceGray(rgb) & 255) < 128 ? 0 : 0xFFFFFF;
}
uint32_t sameRule(uint32_t rgb) {
    return rgb;
}

// Describes the bitmap's own palette as an Indexed colour space, so that readers turn decoded
// indices back into its colours. Palette entries are stored blue, green, red and are written here
// as red, green, blue. A 1-bit palette with white first gives "/Indexed /DeviceRGB 1
// <ffffff000000>". The highest index is written, not the number of entries.
std::string paletteEntries(const KernelBitmap& bitmap) {
    const int entries = 1 << bitmap.bitsPerPixel;
    const uint8_t* palette = kernelBitmapPaletteEntries(&bitmap);
    std::string hex = "<";
    // Room for six hex digits and the terminating zero.
    char digits[8];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(digits, sizeof digits, "%02x%02x%02x", palette[4 * i + 2], palette[4 * i + 1],
                      palette[4 * i]);
        hex += digits;
    }
    return "/ColorSpace [/Indexed /DeviceRGB " + std::to_string(entries - 1) + " " + hex +
           ">] /BitsPerComponent " + std::to_string(bitmap.bitsPerPixel);
}

class KernelSaveServices : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the fixture's tests can rely on the
        // readers. The refusal and options tests use plain TEST and run without them.
        if (!haveReaders()) {
            GTEST_SKIP() << "pdfimages, mutool, gs and jbig2dec are needed";
        }
    }
    // Every save goes to the same scratch path, so the bytes are read back before the next call
    // replaces them. The check does not stop the test: after a failed save the caller still goes
    // on with whatever was read.
    Bytes saveFile(KernelBitmap* bitmap, int32_t code, int32_t bits = 0, int32_t quality = 0) {
        const std::string path = folder_.file("saved.bin");
        EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, code, bits, quality, 0, 0, 0, 0), kResultOk);
        return testsupport::readFile(path);
    }
    // For lossless streams only: anything but an exact match in the worst reader is reported, with
    // that reader's explanation. JPEG tests call worstPsnrThroughReaders themselves because they
    // need a tolerance.
    double throughReaders(const KernelBitmap& bitmap, const Picture& expected,
                          const std::string& entries, const Bytes& stream) {
        // Carries the dimensions only; the pixels to compare with are in expected.
        PackedImage size;
        size.width = bitmap.width;
        size.height = bitmap.height;
        std::string why;
        const double value =
            worstPsnrThroughReaders(size, expected, entries, stream, folder_.path().string(), &why);
        if (value != kExact) {
            ADD_FAILURE() << why << " psnr " << value;
        }
        return value;
    }
    testsupport::ScratchFolder folder_;
};

TEST_F(KernelSaveServices, FaxFromEveryPaletteOrderRowOrderAndColour) {
    const PackedImage text = textPage(203, 61, 21);
    const PackedImage photo = photoPicture(77, 31, 21);
    // The /K entry has to agree with the code: absent means 0, one-dimensional Group 3; a positive
    // value means mixed one- and two-dimensional rows; a negative value means Group 4. A wrong
    // pairing would make readers misread a good stream.
    const std::pair<int32_t, const char*> codes[] = {{66, ""}, {67, "/K 1 "}, {68, "/K -1 "}};
    for (auto [code, parameters] : codes) {
        // Variants 0 and 1 are black first and white first in row order 1, variants 2 and 3 the
        // same pair in row order -1. Variant 4 is a colour photo, which the save itself has to
        // reduce to black and white.
        for (int variant = 0; variant < 5; ++variant) {
            SCOPED_TRACE(std::to_string(code) + " variant " + std::to_string(variant));
            OwnedBitmap owned;
            if (variant < 4) {
                companiontest::makeBilevel(&owned, text, variant % 2 == 0, variant < 2 ? 1 : -1);
            } else {
                companiontest::makeColour(&owned, photo, -1);
            }
            const KernelBitmap& bitmap = owned.bitmap;
            const Bytes stream = saveFile(&owned.bitmap, code);
            // /Columns is given because the filter otherwise assumes 1728 pixels a row. /BlackIs1
            // is left at its default, so black decodes to 0, which is black in DeviceGray.
            const std::string entries =
                "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                "/DecodeParms << " +
                std::string(parameters) + "/Columns " + std::to_string(bitmap.width) + " >>";
            throughReaders(bitmap, pictureOfBitmap(bitmap, inkRule), entries, stream);
        }
    }
}

TEST_F(KernelSaveServices, Jbig2ShowsTheBitmapsOwnColoursThroughItsPalette) {
    const PackedImage text = textPage(150, 70, 5);
    for (bool blackFirst : {true, false}) {
        SCOPED_TRACE(blackFirst ? "entry 0 black" : "entry 0 white");
        OwnedBitmap source;
        companiontest::makeBilevel(&source, text, blackFirst, -1);
        // As the filter does: a copy whose entry 0 is black goes to the coder,
        // the page keeps the source's palette.
        OwnedBitmap copy;
        ASSERT_EQ(kernelBitmapCopy(&copy.bitmap, &source.bitmap, kKernelBitmapRecordSize), 1);
        // Only the palette changes; the pixel indices stay as copied. When the source has white
        // first, the copy therefore shows the inverse picture, but its indices still match the
        // source's palette.
        const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
        ASSERT_EQ(kernelBitmapPutColors(&copy.bitmap, blackWhite, 2), 1);
        const Bytes stream = saveFile(&copy.bitmap, codecs::kCodeJbig2);
        Picture decoded;
        ASSERT_TRUE(decodeJbig2dec(stream, folder_.path().string(), &decoded));
        // jbig2dec: 1-bits black; they are the pixels of palette entry 0.
        EXPECT_EQ(firstDifference(pictureOfBitmap(copy.bitmap, inkRule), decoded), -1);
        // JBIG2Decode delivers black as 0 and white as 1, so each sample is again the index the
        // coder was given. Looking it up in the source's palette must bring back the source's
        // colours, even where the coded copy was inverted.
        throughReaders(source.bitmap, pictureOfBitmap(source.bitmap, sameRule),
                       paletteEntries(source.bitmap) + " /Filter /JBIG2Decode", stream);
    }
}

TEST_F(KernelSaveServices, JpegFromColourAndPalettedBitmaps) {
    const PackedImage photo = photoPicture(160, 97, 3);
    const PackedImage gray = grayPicture(160, 97, 8, 3);
    for (int32_t code : {10, 23, 21}) {
        for (int32_t rowOrder : {1, -1}) {
            SCOPED_TRACE(std::to_string(code) + " order " + std::to_string(rowOrder));
            OwnedBitmap colour;
            companiontest::makeColour(&colour, photo, rowOrder);
            std::string why;
            // JPEG is lossy, so the worst reader must reach 30 dB instead of an exact match. A
            // swap of red and blue or a flipped row order would fall far below that on a photo.
            EXPECT_GE(worstPsnrThroughReaders(
                          photo, pictureOfBitmap(colour.bitmap, sameRule),
                          "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                          saveFile(&colour.bitmap, code, 0, 2), folder_.path().string(), &why),
                      30.0)
                << why;
            OwnedBitmap paletted;
            companiontest::makePaletted(&paletted, gray, rowOrder);
            // A paletted bitmap is expected to come out as one gray component. The comparison is
            // with the luminance of its palette colours, not with its indices or with the gray
            // image it was made from.
            EXPECT_GE(worstPsnrThroughReaders(
                          gray, pictureOfBitmap(paletted.bitmap, luminanceGray),
                          "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                          saveFile(&paletted.bitmap, code, 0, 2), folder_.path().string(), &why),
                      30.0)
                << why;
        }
    }
}

// The service hands over a global memory block that the caller must free. The bytes are copied
// while the block is locked, then it is unlocked and freed; GlobalFree returns null on success.
// The block must be exactly as large as the reported size, with no slack at its end.
Bytes saveLzw(KernelBitmap* bitmap, int32_t bits) {
    void* memory = nullptr;
    int32_t size = 0;
    EXPECT_EQ(kernelSaveMemory(&memory, bitmap, codecs::kCodeLzw, bits, 0, &size, 0), kResultOk);
    if (memory == nullptr) {
        return {};
    }
    EXPECT_EQ(GlobalSize(memory), static_cast<uintptr_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
    Bytes copy(bytes, bytes + size);
    GlobalUnlock(memory);
    EXPECT_EQ(GlobalFree(memory), nullptr);
    return copy;
}

TEST_F(KernelSaveServices, LzwAtEveryDepthIntoGlobalMemory) {
    const PackedImage text = textPage(99, 40, 8);
    for (bool blackFirst : {true, false}) {
        OwnedBitmap bilevel;
        companiontest::makeBilevel(&bilevel, text, blackFirst, 1);
        throughReaders(bilevel.bitmap, pictureOfBitmap(bilevel.bitmap, inkRule),
                       "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /LZWDecode",
                       saveLzw(&bilevel.bitmap, 1));
    }
    // Saved at their own depth, paletted bitmaps keep their indices, so the stream is read through
    // the bitmap's palette and must give the exact colours.
    for (int32_t bits : {4, 8}) {
        OwnedBitmap paletted;
        companiontest::makePaletted(&paletted, grayPicture(99, 40, bits, 8), -1);
        throughReaders(paletted.bitmap, pictureOfBitmap(paletted.bitmap, sameRule),
                       paletteEntries(paletted.bitmap) + " /Filter /LZWDecode",
                       saveLzw(&paletted.bitmap, bits));
    }
    OwnedBitmap colour;
    companiontest::makeColour(&colour, photoPicture(99, 40, 8), -1);
    throughReaders(colour.bitmap, pictureOfBitmap(colour.bitmap, sameRule),
                   "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /LZWDecode",
                   saveLzw(&colour.bitmap, 24));
    // Reduced depths: gray levels of the luminance, on a gray ramp.
    for (int32_t bits : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(bits) + " bits from colour");
        const uint32_t top = (1u << bits) - 1;
        // Rounds the luminance to the nearest of the levels the depth offers, then spreads that
        // level back over 0 to 255 as DeviceGray does. At 2 bits top is 3: gray 100 gives (300 +
        // 127) / 255 = 1, shown as 85.
        auto levels = [top](uint32_t rgb) {
            const uint32_t level = ((luminanceGray(rgb) & 255) * top + 127) / 255;
            return (level * 255 / top) * 0x010101u;
        };
        throughReaders(colour.bitmap, pictureOfBitmap(colour.bitmap, levels),
                       "/ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(bits) +
                           " /Filter /LZWDecode",
                       saveLzw(&colour.bitmap, bits));
    }
    // A palette that fits keeps its indices at a larger depth.
    OwnedBitmap small;
    companiontest::makePaletted(&small, grayPicture(99, 40, 4, 8), 1);
    std::string entries = paletteEntries(small.bitmap);
    // Only the sample depth changes, from 4 to 8 bits. The palette keeps its 16 entries, since the
    // indices in the wider samples still run from 0 to 15. The search runs from the end, where
    // paletteEntries puts the depth; 19 is the length of the text replaced.
    entries.replace(entries.rfind("/BitsPerComponent 4"), 19, "/BitsPerComponent 8");
    throughReaders(small.bitmap, pictureOfBitmap(small.bitmap, sameRule),
                   entries + " /Filter /LZWDecode", saveLzw(&small.bitmap, 8));
}

TEST(KernelSaveRefusals, BadCodesDepthsTargetsAndShortWrites) {
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("out.bin");
    OwnedBitmap colour;
    companiontest::makeColour(&colour, photoPicture(40, 30, 1), 1);
    KernelBitmap* bitmap = &colour.bitmap;
    // An unknown code, LZW sent to a file and a depth of 4 for JPEG are each refused as invalid
    // requests, as are the null and empty bitmaps and the null path below.
    EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, 99, 0, 0, 0, 0, 0, 0), kResultInvalidRequest);
    EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, codecs::kCodeLzw, 0, 0, 0, 0, 0, 0),
              kResultInvalidRequest);
    EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, 10, 4, 0, 0, 0, 0, 0), kResultInvalidRequest);
    EXPECT_EQ(kernelSaveFile(path.c_str(), nullptr, 68, 0, 0, 1, 0, 0, 0), kResultInvalidRequest);
    EXPECT_EQ(kernelSaveFile(nullptr, bitmap, 68, 0, 0, 1, 0, 0, 0), kResultInvalidRequest);
    KernelBitmap dead{};
    EXPECT_EQ(kernelSaveFile(path.c_str(), &dead, 68, 0, 0, 1, 0, 0, 0), kResultInvalidRequest);
    // The request itself is valid here; the folder in the path does not exist, so the result is a
    // different one.
    EXPECT_EQ(
        kernelSaveFile((folder.file("missing") + "/out.bin").c_str(), bitmap, 68, 0, 0, 1, 0, 0, 0),
        kResultCannotCreate);
    // Taken before the failing write, so that the comparison afterwards shows whether the save
    // closed its file on the error path as well.
    const int64_t handles = kernelOpenHandles();
    kernelFaultWritesAfter(10);
    EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, 10, 0, 2, 0, 0, 0, 0), kResultWriteFailed);
    kernelFaultWritesAfter(-1);
    EXPECT_EQ(kernelOpenHandles(), handles);

    // The row services cannot get their blocks: the save fails with their
    // result and leaves no block behind.
    const int64_t blocks = kernelLiveBlocks();
    // Each round lets one more allocation succeed, so the failure comes at a later step with more
    // to undo. The count of live blocks must return to its starting value every time.
    for (int64_t allowed : {0, 1, 2}) {
        kernelFaultAllocationsAfter(allowed);
        EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, 68, 0, 0, 1, 0, 0, 0), kResultNoMemory);
        kernelFaultAllocationsAfter(-1);
        EXPECT_EQ(kernelLiveBlocks(), blocks);
    }

    void* memory = nullptr;
    int32_t size = 0;
    EXPECT_EQ(kernelSaveMemory(&memory, bitmap, 10, 24, 0, &size, 0), kResultInvalidRequest);
    EXPECT_EQ(kernelSaveMemory(&memory, bitmap, codecs::kCodeLzw, 3, 0, &size, 0),
              kResultInvalidRequest);
    EXPECT_EQ(kernelSaveMemory(&memory, bitmap, codecs::kCodeLzw, 16, 0, &size, 0),
              kResultInvalidRequest);
    EXPECT_EQ(kernelSaveMemory(nullptr, bitmap, codecs::kCodeLzw, 24, 0, &size, 0),
              kResultInvalidRequest);
    EXPECT_EQ(kernelSaveMemory(&memory, bitmap, codecs::kCodeLzw, 24, 0, nullptr, 0),
              kResultInvalidRequest);
    // None of the refused calls may have stored a block in the output pointer, so there is nothing
    // to free here.
    EXPECT_EQ(memory, nullptr);
}

TEST(KernelSaveOptions, RecordIsKeptAndGivenBack) {
    uint8_t before[kKernelSaveOptionsSize];
    // The options outlive this test inside the kernel. They are saved first and put back before
    // the end, so that other tests in the process see them unchanged.
    ASSERT_EQ(kernelGetSaveOptions(before, sizeof before), kResultOk);
    uint32_t size;
    std::memcpy(&size, before, 4);
    EXPECT_EQ(size, 17u);
    // The record begins with its own size as a little-endian 32-bit value, 17, the same field that
    // was checked above.
    const uint8_t jbig2[kKernelSaveOptionsSize] = {17, 0,   0, 0,   15, 0,   0, 0,  3,
                                                   2,  255, 0, 255, 0,  255, 0, 255};
    ASSERT_EQ(kernelSetSaveOptions(jbig2), kResultOk);
    // Larger than the record and zeroed, so that a write beyond the record's end would show in the
    // byte after it.
    uint8_t now[kKernelSaveOptionsSize + 3] = {};
    ASSERT_EQ(kernelGetSaveOptions(now, sizeof now), kResultOk);
    EXPECT_EQ(std::memcmp(now, jbig2, sizeof jbig2), 0);
    EXPECT_EQ(now[kKernelSaveOptionsSize], 0); // nothing past the record
    // The leading size field says 16, which does not match the record, so the set call must refuse
    // it. The get call likewise refuses a buffer of 16 bytes, one short.
    uint8_t wrongSize[kKernelSaveOptionsSize] = {16};
    EXPECT_EQ(kernelSetSaveOptions(wrongSize), kResultInvalidRequest);
    EXPECT_EQ(kernelSetSaveOptions(nullptr), kResultInvalidRequest);
    EXPECT_EQ(kernelGetSaveOptions(now, 16), kResultInvalidRequest);
    EXPECT_EQ(kernelGetSaveOptions(nullptr, 17), kResultInvalidRequest);
    ASSERT_EQ(kernelSetSaveOptions(before), kResultOk);

    SaveRequest request{};
    kernelFillSaveServices(&request);
    // The packed record's fields are read by value: they are not aligned.
    const SaveFileService saveFile = request.saveFile;
    const SaveMemoryService saveMemory = request.saveMemory;
    const GetSaveOptionsService getOptions = request.getSaveOptions;
    const SetSaveOptionsService setOptions = request.setSaveOptions;
    EXPECT_EQ(saveFile, &kernelSaveFile);
    EXPECT_EQ(saveMemory, &kernelSaveMemory);
    EXPECT_EQ(getOptions, &kernelGetSaveOptions);
    EXPECT_EQ(setOptions, &kernelSetSaveOptions);
}

} // namespace
