// SPDX-License-Identifier: AGPL-3.0-or-later
// One bitmap gives one picture whichever path codes it: the companions fed
// by the kernel's row services and the kernel's own save services make the
// same bytes, for bitmaps of every depth and palette order.
#include "base/companion_api.h"
#include "base/kernel_file.h"
#include "base/result.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/lzw_codec.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"
#include "kernel/test_hooks.h"
#include "kernel_bitmaps.h"
#include "platform/win_api.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using companiontest::OwnedBitmap;
using testsupport::Bytes;

namespace {

// Codes the same bitmaps along two routes and requires identical bytes. One route prepares rows
// with the kernel's row services and passes them to a coder, either a companion library loaded at
// run time or the LZW encoder called directly; the other calls the kernel's save service on the
// whole bitmap. A shared table of sources runs through every test, so depth, row order and palette
// order vary while the picture size stays fixed. Row access follows one sequence: prepare, get
// each row, finish.
struct Source {
    const char* name;
    int32_t bits;
    int32_t rowOrder;
    int paletteKind; // 1 bit: 0 black first, 1 white first; deeper: colours
};

// The palette kind is read only for 1-bit sources; deeper entries get their colours from
// makeSource whatever it says. Both row orders occur, so a route that ignored the order would
// differ from the other.
const Source kSources[] = {
    {"1 bit black first", 1, 1, 0}, {"1 bit white first", 1, -1, 1},
    {"4 bit colours", 4, -1, 2},    {"8 bit colours", 8, 1, 2},
    {"16 bit", 16, -1, 0},          {"24 bit", 24, -1, 0},
    {"24 bit top down", 24, 1, 0},  {"32 bit", 32, 1, 0},
};

// Picks the maker by depth: 1 bit uses the text page, 4 and 8 bits a paletted gray picture, deeper
// sources a photo written pixel by pixel. The width of 97 is odd on purpose for packing: at 1 bit
// a row ends with one pixel in its 13th byte.
void makeSource(OwnedBitmap* out, const Source& source) {
    const int32_t width = 97, height = 45;
    if (source.bits == 1) {
        companiontest::makeBilevel(out, codectest::textPage(width, height, 4),
                                   source.paletteKind == 0, source.rowOrder);
        return;
    }
    if (source.bits <= 8) {
        companiontest::makePaletted(out, codectest::grayPicture(width, height, source.bits, 4),
                                    source.rowOrder);
        return;
    }
    const codectest::PackedImage photo = codectest::photoPicture(width, height, 4);
    ASSERT_EQ(kernelBitmapCreate(&out->bitmap, width, height, source.bits, source.rowOrder), 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = photo.row(y) + 3 * x;
            // Dark and light stripes so that the 1-bit reductions see both.
            const uint32_t dim = (x / 9) % 2 == 0 ? 2 : 1;
            // Columns 0 to 8 are halved and columns 9 to 17 kept, and so on: a channel value of
            // 200 is written as 100 at x = 4 and as 200 at x = 12.
            kernelBitmapSetPixel(&out->bitmap, x, y,
                                 (uint32_t{p[0]} / dim << 16) | (uint32_t{p[1]} / dim << 8) |
                                     p[2] / dim);
        }
    }
}

// The quality is fixed at 2, the value the JPEG test also gives to the companion; the two must
// stay equal or the streams differ.
Bytes kernelFile(KernelBitmap* bitmap, int32_t code, int32_t bits, const std::string& path) {
    EXPECT_EQ(kernelSaveFile(path.c_str(), bitmap, code, bits, 2, 0, 0, 0, 0), kResultOk);
    return testsupport::readFile(path);
}

// The rows the filter hands the compression library: the row services'
// rows at the page's depth, in storage order.
Bytes rowBlock(KernelBitmap* bitmap, int32_t bits, int32_t* preparedWidth) {
    KernelBitmap* prepared = nullptr;
    uint8_t* rowBuffer = nullptr;
    void* conversion = nullptr;
    // The flags are passed by address to the prepare and finish calls, and by value to each row
    // call, so this one variable has to be used throughout. At 24 bits it asks for native blue,
    // green, red rows; at 8 bits valueA asks for gray instead.
    int32_t flags = bits == 24 ? kSaveFlagNativeBgr : 0;
    const int32_t valueA = bits == 8 ? kRowConversionGray : 0;
    EXPECT_EQ(
        kernelPrepareRows(bitmap, &prepared, bits, &flags, &rowBuffer, 1, valueA, 0, &conversion),
        kResultOk);
    // The full line length of the prepared bitmap, so the block keeps any padding at the end of a
    // row, as a bitmap's rows in memory have it.
    const size_t line = static_cast<size_t>(prepared->bytesPerLine);
    Bytes block(line * bitmap->height);
    for (int32_t index = 0; index < bitmap->height; ++index) {
        EXPECT_EQ(kernelGetRow(bitmap, prepared, rowBuffer, index, 1, flags, valueA, 0, conversion),
                  kResultOk);
        std::copy(rowBuffer, rowBuffer + line, block.begin() + index * line);
    }
    *preparedWidth = prepared->width;
    // Finishing takes the prepared bitmap, row buffer and conversion by address, so the width is
    // read and the rows are copied before this call.
    EXPECT_EQ(kernelFinishRows(bitmap, &prepared, &flags, &rowBuffer, &conversion), kResultOk);
    return block;
}

class PathsAgree : public ::testing::Test {
  protected:
    testsupport::ScratchFolder folder_;
};

TEST_F(PathsAgree, FaxCompanionAndKernelSaveFileMakeTheSameStream) {
    HMODULE fax = LoadLibraryA("QFFAX14N.DLL");
    ASSERT_NE(fax, nullptr);
    const auto saveRawFax =
        reinterpret_cast<QSaveRawFaxFunction>(GetProcAddress(fax, "Q_SaveRawFax"));
    ASSERT_NE(saveRawFax, nullptr);
    auto request = std::make_unique<SaveRequest>();
    kernelFillRowServices(request.get());
    // Counted once before the loops and compared after them. Each bitmap is freed at the end of
    // its round, so any difference comes from blocks that the coding left behind.
    const int64_t blocks = kernelLiveBlocks();
    for (const Source& source : kSources) {
        for (int32_t code : {66, 67, 68}) {
            SCOPED_TRACE(std::string(source.name) + " code " + std::to_string(code));
            OwnedBitmap bitmap;
            makeSource(&bitmap, source);
            const std::string path = folder_.file("companion.bin");
            {
                // The inner scope ends the file object's life before the path is read back. The
                // length is set to 0 because every round reuses the path, and a shorter stream
                // would otherwise keep the tail of a longer one.
                KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadWriteCreate,
                                                   kKernelPermissionRead | kKernelPermissionWrite);
                ASSERT_EQ(kernelFileSetLength(file.handle(), 0), 1);
                ASSERT_EQ(saveRawFax(request.get(), file.handle(), &bitmap.bitmap, 1, code, 0, 0, 0,
                                     0, 0, 0, 0),
                          kResultOk);
            }
            const Bytes companion = testsupport::readFile(path);
            const Bytes kernel = kernelFile(&bitmap.bitmap, code, 0, folder_.file("kernel.bin"));
            // Two empty streams would also be equal, so the companion's output is checked on its
            // own first.
            EXPECT_FALSE(companion.empty());
            EXPECT_EQ(companion, kernel);
        }
    }
    EXPECT_EQ(kernelLiveBlocks(), blocks);
    FreeLibrary(fax);
}

TEST_F(PathsAgree, CompressionCompanionAndKernelSaveFileMakeTheSameJpeg) {
    HMODULE library = LoadLibraryA("QFCMP14N.DLL");
    ASSERT_NE(library, nullptr);
    const auto saveBuffer =
        reinterpret_cast<FltSaveBufferFunction>(GetProcAddress(library, "fltSaveBuffer"));
    ASSERT_NE(saveBuffer, nullptr);
    for (const Source& source : kSources) {
        for (int32_t bits : {8, 24}) {
            for (int32_t code : {10, 23, 21}) {
                SCOPED_TRACE(std::string(source.name) + " at " + std::to_string(bits) + " code " +
                             std::to_string(code));
                OwnedBitmap bitmap;
                makeSource(&bitmap, source);
                int32_t width = 0;
                const Bytes rows = rowBlock(&bitmap.bitmap, bits, &width);
                BitmapInfoHeader header{};
                header.size = 40;
                header.width = width;
                // The rows stay in storage order, so the sign of the height tells the library how
                // to read them: row order 1 gives -45, top row first, and -1 gives 45, bottom row
                // first.
                header.height =
                    bitmap.bitmap.rowOrder == 1 ? -bitmap.bitmap.height : bitmap.bitmap.height;
                header.bitCount = static_cast<uint16_t>(bits);
                Bytes output(rows.size() * 2 + 4096);
                // Holds the buffer's capacity on the way in and the number of bytes written on the
                // way out; the output is cut to that length before comparing.
                int32_t size = static_cast<int32_t>(output.size());
                ASSERT_EQ(saveBuffer(rows.data(), &header, output.data(), &size, 2, 0, code, 0, 0),
                          kResultOk);
                output.resize(static_cast<size_t>(size));
                EXPECT_EQ(output,
                          kernelFile(&bitmap.bitmap, code, bits, folder_.file("kernel.jpg")));
            }
        }
    }
    FreeLibrary(library);
}

TEST_F(PathsAgree, KernelLzwCodesTheRowsOfTheUncompressedPage) {
    for (const Source& source : kSources) {
        for (int32_t bits : {1, 2, 4, 8, 24}) {
            SCOPED_TRACE(std::string(source.name) + " at " + std::to_string(bits));
            OwnedBitmap bitmap;
            makeSource(&bitmap, source);
            // The uncompressed page's rows, top first, from the row services.
            KernelBitmap* prepared = nullptr;
            uint8_t* rowBuffer = nullptr;
            void* conversion = nullptr;
            // Unlike in rowBlock, no native order flag is set at 24 bits and no gray conversion is
            // asked for at 8 bits, because these are the rows of an uncompressed page.
            int32_t flags = 0;
            ASSERT_EQ(kernelPrepareRows(&bitmap.bitmap, &prepared, bits, &flags, &rowBuffer, 1, 0,
                                        0, &conversion),
                      kResultOk);
            // Bytes that hold pixels, rounded up and without padding: 97 pixels take 13 bytes at 1
            // bit, 25 at 2 bits, 49 at 4 bits and 291 at 24 bits. Only these are copied, since
            // padding would change the LZW stream.
            const size_t packed = (static_cast<size_t>(bits) * bitmap.bitmap.width + 7) / 8;
            Bytes rows(packed * bitmap.bitmap.height);
            for (int32_t y = 0; y < bitmap.bitmap.height; ++y) {
                // Row services count rows in storage order, while the encoder needs the top row
                // first. For a bottom-up bitmap of 45 rows, y = 0 reads index 44 and y = 44 reads
                // index 0.
                const int32_t index =
                    bitmap.bitmap.rowOrder == 1 ? y : bitmap.bitmap.height - 1 - y;
                ASSERT_EQ(kernelGetRow(&bitmap.bitmap, prepared, rowBuffer, index, 1, flags, 0, 0,
                                       conversion),
                          kResultOk);
                std::copy(rowBuffer, rowBuffer + packed, rows.begin() + y * packed);
            }
            ASSERT_EQ(kernelFinishRows(&bitmap.bitmap, &prepared, &flags, &rowBuffer, &conversion),
                      kResultOk);
            // Built on a pointer into rows, which must stay alive and unchanged until the encoding
            // is done.
            codecs::MemoryCodecRows source(rows.data(), packed);
            codecs::CodecBuffer expected;
            ASSERT_EQ(codecs::encodeLzw(bitmap.bitmap.width, bitmap.bitmap.height, bits, source,
                                        expected),
                      kResultOk);
            void* memory = nullptr;
            int32_t size = 0;
            ASSERT_EQ(
                kernelSaveMemory(&memory, &bitmap.bitmap, codecs::kCodeLzw, bits, 0, &size, 0),
                kResultOk);
            // The comparison copies the bytes while the block is locked; the block belongs to the
            // test and is freed in every round.
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(memory));
            EXPECT_EQ(Bytes(bytes, bytes + size), expected.bytes());
            GlobalUnlock(memory);
            GlobalFree(memory);
        }
    }
}

} // namespace
