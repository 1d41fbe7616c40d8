// SPDX-License-Identifier: AGPL-3.0-or-later
// Format words, palettes, the reduction to the palettes, the size step of
// the display records, the fonts folder and the kernel's load services.
#include "base/result.h"
#include "kernel/load_services.h"
#include "kernel/test_hooks.h"
#include "platform/win_api.h"
#include "render/display_formats.h"
#include "render/display_image.h"
#include "render/fonts_folder.h"
#include "render/interpreter_arguments.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Each depth has two format words: the one its rows count as and the one the interpreter is asked
// for. They differ for 8, 4 and 7 bits, where the interpreter is asked for the 24-bit word and the
// rows are reduced to a palette afterwards. Depths without a format of their own fall back: 12 and
// 40 to 24 bits, 7 to 4, and 0 to 1.
TEST(DisplayFormats, WordsForEachDepth) {
    struct Case {
        int32_t bits;
        uint32_t delivered;
        uint32_t requested;
        int32_t bitCount;
        int32_t colours;
    };
    const Case cases[] = {
        {32, 198788, 198788, 32, 0}, {16, 204801, 204801, 16, 0}, {24, 198660, 198660, 24, 0},
        {12, 198660, 198660, 24, 0}, {40, 198660, 198660, 24, 0}, {8, 198657, 198660, 8, 96},
        {4, 197633, 198660, 4, 16},  {7, 197633, 198660, 4, 16},  {1, 196865, 196865, 1, 2},
        {0, 196865, 196865, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(deliveredFormatForDepth(c.bits), c.delivered);
        EXPECT_EQ(interpreterFormatForDepth(c.bits), c.requested);
        // Bit count and colours are read from the word and not from the depth, so 12 gives 24 bits
        // and no palette.
        EXPECT_EQ(formatBitCount(c.delivered), c.bitCount);
        EXPECT_EQ(formatColorCount(c.delivered), c.colours);
    }
}

TEST(DisplayFormats, Palettes) {
    auto rgb = [](uint32_t format, int32_t i) {
        const PALETTEENTRY e = displayPaletteColor(format, i);
        EXPECT_EQ(e.peFlags, 0);
        return uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue;
    };
    // In the 1-bit palette index 0 is white and index 1 black, the reverse of the larger palettes,
    // which start with black.
    EXPECT_EQ(rgb(kDisplayFormatNative1, 0), 0xFFFFFFu);
    EXPECT_EQ(rgb(kDisplayFormatNative1, 1), 0x000000u);
    // Within the lower eight, 1 adds blue, 2 green and 4 red at half strength; 9 to 15 repeat this
    // at full strength. Entries 7 and 8 are the two greys and leave the pattern.
    const uint32_t sixteen[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                  0x808000, 0xAAAAAA, 0x555555, 0x0000FF, 0x00FF00, 0x00FFFF,
                                  0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rgb(kDisplayFormatNative4, i), sixteen[i]) << i;
    }
    EXPECT_EQ(rgb(kDisplayFormatNative8, 0), 0x000000u);
    EXPECT_EQ(rgb(kDisplayFormatNative8, 63), 0xFFFFFFu);
    // The first 64 entries are a colour cube with two bits each for red, green and blue, in steps
    // of 0x55. Index 27 is 01 10 11 in binary, hence 55, AA, FF.
    EXPECT_EQ(rgb(kDisplayFormatNative8, 16 + 8 + 3), 0x55AAFFu);
    // Entries 64 to 95 are 32 greys with value v * 8 + v / 4, so v = 31 gives 248 + 7 = 255. Black
    // and white therefore occur twice in the palette, at 0 and 64 and at 63 and 95.
    EXPECT_EQ(rgb(kDisplayFormatNative8, 64), 0x000000u);
    EXPECT_EQ(rgb(kDisplayFormatNative8, 65), 0x080808u);
    EXPECT_EQ(rgb(kDisplayFormatNative8, 80), 0x848484u); // v 16: 128 + 4
    EXPECT_EQ(rgb(kDisplayFormatNative8, 95), 0xFFFFFFu);

    HPALETTE palette = createDisplayPalette(kDisplayFormatNative8);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[96];
    EXPECT_EQ(GetPaletteEntries(palette, 0, 96, entries), 96u);
    EXPECT_EQ(entries[27].peRed, 0x55);
    DeleteObject(palette);
    // A format without palette colours yields null, which callers must not take for a failed
    // allocation.
    EXPECT_EQ(createDisplayPalette(kDisplayFormatRgb24), nullptr);
}

// The reduction picks the nearest palette colour, ties to the lower index.
TEST(DisplayFormats, ReductionIsTheNearestColour) {
    // The fixed seed makes each run try the same colours, so a failure can be repeated.
    std::mt19937 random(7);
    for (const int32_t bits : {4, 8}) {
        const uint32_t format = bits == 4 ? kDisplayFormatNative4 : kDisplayFormatNative8;
        const int32_t count = formatColorCount(format);
        for (int n = 0; n < 20000; ++n) {
            // The first 4096 rounds walk a grid of 16 levels per channel: each of the three hex
            // digits of n times 17 doubles that digit, so n = 0x5A0 becomes 0x55AA00. The grid
            // hits many palette colours exactly. Later rounds take random values, whose top byte
            // is dropped below.
            const uint32_t v = n < 4096
                                   ? (n >> 8) * 17 << 16 | ((n >> 4) & 15) * 17 << 8 | (n & 15) * 17
                                   : static_cast<uint32_t>(random());
            const uint8_t r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
            int32_t best = 0, bestDistance = INT32_MAX;
            for (int32_t i = 0; i < count; ++i) {
                const PALETTEENTRY e = displayPaletteColor(format, i);
                const int32_t d = (e.peRed - r) * (e.peRed - r) +
                                  (e.peGreen - g) * (e.peGreen - g) +
                                  (e.peBlue - b) * (e.peBlue - b);
                // The strict comparison keeps the first of several equal distances. Black matches
                // entries 0 and 64 of the 8-bit palette and must give 0, so a faster search has to
                // keep this order too.
                if (d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            ASSERT_EQ(nearestPaletteIndex(bits, r, g, b), best)
                << bits << " bits, colour " << std::hex << v;
        }
    }
    // Rows: two 4-bit indices a byte, high nibble first.
    const uint8_t bgr[9] = {0, 0, 255, 255, 255, 255, 0, 255, 0}; // red, white, green
    uint8_t packed[2] = {};
    // The source bytes run blue, green, red. Red is index 12, white 15 and green 10, which gives
    // 0xCF and then 10 in the high nibble of the second byte. The odd pixel leaves the low nibble
    // unused, so it is not compared.
    reduceRowToPalette(bgr, 3, 4, packed);
    EXPECT_EQ(packed[0], 0xCF);
    EXPECT_EQ(packed[1] >> 4, 10);
}

TEST(DisplayImages, SizeStepDerivesRowSizeAndPalette) {
    int device = 0;
    // The address of the int merely serves as a key, here for both arguments. A lookup has to
    // match the two of them, so the null one below finds nothing.
    DisplayImage* image = openDisplayImage(&device, &device);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(findDisplayImage(&device, &device), image);
    EXPECT_EQ(findDisplayImage(nullptr, &device), nullptr);
    // Two rows of raster 64 would need 128 bytes, so the size step may only keep this pointer and
    // must not read rows through it.
    uint8_t pixels[16] = {};
    struct Case {
        uint32_t format;
        int32_t requested;
        int32_t width;
        int32_t bitCount;
        int32_t rowSize;
        bool palette;
    };
    // The row size is width times bit count, rounded up to whole groups of 32 bits: 33 pixels of 1
    // bit take 8 bytes, 10 pixels of 24 bits take 32. In the last two cases the format is 24-bit
    // but 8 or 4 bits were requested; bit count, row size and palette then follow the request.
    const Case cases[] = {
        {kDisplayFormatRgb32, 32, 10, 32, 40, false}, {kDisplayFormatRgb24, 24, 10, 24, 32, false},
        {kDisplayFormatNative1, 1, 33, 1, 8, true},   {kDisplayFormatNative16, 16, 3, 16, 8, false},
        {kDisplayFormatRgb24, 8, 10, 8, 12, true},    {kDisplayFormatRgb24, 4, 10, 4, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // A second size call replaces the palette (the sanitizers see a leak
        // or a double release otherwise).
        setDisplayImageSize(image, c.width, 2, 64, c.format, pixels, c.requested);
        EXPECT_EQ(image->bitCount, c.bitCount);
        EXPECT_EQ(image->rowSize, c.rowSize);
        EXPECT_EQ(image->palette != nullptr, c.palette);
        // The raster is the stride of the incoming rows and stays as given, independent of the row
        // size worked out for the output.
        EXPECT_EQ(image->raster, 64);
        EXPECT_EQ(image->image, pixels);
    }
    closeDisplayImage(&device, &device);
    EXPECT_EQ(findDisplayImage(&device, &device), nullptr);
}

TEST(InterpreterArguments, RoundingAndPaths) {
    // An exact half goes down, anything above it goes up, and -2.7 goes to -2, towards zero.
    EXPECT_EQ(nearestInteger(100.5), 100);
    EXPECT_EQ(nearestInteger(100.51), 101);
    EXPECT_EQ(nearestInteger(-2.7), -2);
    // The string is changed in place: its backslashes become slashes, which the caller sees
    // afterwards. It therefore cannot be a constant.
    std::string folder = "C:\\gs\\10";
    EXPECT_EQ(buildLibraryPathList(folder), "C:/gs/10/Lib:C:/gs/10/Fonts:C:/gs/10/Resource");
    EXPECT_EQ(folder, "C:/gs/10");
    // The path becomes a PostScript string, where parentheses delimit and a backslash escapes.
    // Each of them gets a backslash in front, or the string could end early or lose characters.
    EXPECT_EQ(buildRunCommand("a(b)\\c"), "(a\\(b\\)\\\\c) run\n");
    InterpreterSetup setup{};
    setup.bitsPerPixel = 24;
    setup.xResolution = 1;
    setup.yResolution = 72;
    // At a resolution of 1 the size in points is 72 times the pixels, which overflows 32 bits
    // here. The arguments must be refused and not built from a wrapped number.
    setup.pageWidth = INT32_MAX; // 72 x that does not fit
    setup.pageHeight = 10;
    ArgumentVector arguments;
    EXPECT_EQ(buildPdfArguments(setup, &arguments), kResultInvalidRequest);
    // The width is made valid again so that only the zero resolution, which would be a divisor,
    // can cause the refusal.
    setup.xResolution = 0;
    setup.pageWidth = 10;
    EXPECT_EQ(buildPostScriptArguments(setup, &arguments), kResultInvalidRequest);
}

TEST(FontsFolder, TheSystemsFontFolder) {
    char buffer[kMaxPath];
    ASSERT_EQ(findFontsFolder(buffer), 1);
    EXPECT_STREQ(buffer, "/usr/share/fonts");
    char windows[4];
    EXPECT_GT(GetWindowsDirectoryA(windows, sizeof windows), sizeof windows); // the size needed
}

TEST(LoadServices, RowCallbackStoresBottomFirstAndStops) {
    KernelBitmap bitmap{};
    ASSERT_EQ(kernelBitmapCreate(&bitmap, 4, 3, 8, 1), 1);
    uint8_t row[4] = {1, 2, 3, 4};
    // The second of the three numbers is the row, counted from the bottom: row 0 of a bitmap three
    // high lands at 3 - 1 - 0 = 2 from the top. Row 3 is the first one outside and is refused.
    EXPECT_EQ(kernelLoadRowCallback(nullptr, &bitmap, row, 7, 0, 1, nullptr), 1);
    EXPECT_EQ(kernelBitmapRowAt(&bitmap, 2)[3], 4); // row 0 is the bottom row
    EXPECT_EQ(kernelLoadRowCallback(nullptr, &bitmap, row, 3, 3, 1, nullptr),
              kResultInvalidRequest);
    kernelLoadStopAtRow(1);
    EXPECT_EQ(kernelLoadRowCallback(nullptr, &bitmap, row, 3, 1, 1, nullptr), kRowCallbackStop);
    EXPECT_EQ(kernelBitmapRowAt(&bitmap, 1)[0], 1); // stored before the stop
    // The stop row is state shared with later loads, so it is put back to a value that no row has.
    kernelLoadStopAtRow(-1);
    kernelBitmapFree(&bitmap);

    char folder[kMaxPath];
    ASSERT_EQ(kernelGetResourceFolder(folder, sizeof folder), 1);
    EXPECT_TRUE(std::filesystem::is_directory(std::string(folder) + "/Resource")) << folder;
    // Five bytes cannot hold the path. The call returns 0 and empties the buffer, so the path from
    // the call before does not survive as a stale result.
    EXPECT_EQ(kernelGetResourceFolder(folder, 5), 0);
    EXPECT_EQ(folder[0], '\0');
}

} // namespace
