// SPDX-License-Identifier: AGPL-3.0-or-later
// The calls into the outside compressors: missing companions, the JPEG
// block retry and row order, the JBIG2 save options, temporary files.
#include "base/companion_api.h"
#include "base/result.h"
#include "kernel/save_services.h"
#include "kernel/test_hooks.h"
#include "platform/win_api.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// Points the library search and the temporary folder at scratch folders
// for one test.
class Folders {
  public:
    // Both settings apply to the whole process, so one Folders may be alive at a time. The output
    // folder is kept apart from the temporary one so that finished PDFs do not count as leftovers.
    Folders() {
        platformSetExecutableFolder(libraries.path().c_str());
        platformSetTempFolder(temporary.path().c_str());
    }
    // Runs before the members are destroyed, so the settings are withdrawn while the folders still
    // exist.
    ~Folders() {
        platformSetExecutableFolder(nullptr);
        platformSetTempFolder(nullptr);
    }
    // asName has to be the file name the library search looks for. A second install under the same
    // name throws, because copy_file does not overwrite.
    void install(const char* library, const char* asName) {
        std::filesystem::copy_file(library, libraries.file(asName));
    }
    [[nodiscard]] bool noTemporaryFiles() const {
        return std::filesystem::is_empty(temporary.path());
    }
    ScratchFolder libraries;
    ScratchFolder temporary;
    ScratchFolder output;
};

// The counts belong to the kernel as a whole, not to one save, so a leak in any earlier save of
// the test shows up here.
void expectNothingLeft() {
    EXPECT_EQ(kernelLiveBlocks(), 0);
    EXPECT_EQ(kernelOpenHandles(), 0);
}

TEST(Compressors, MissingCompanionsGiveTheirResults) {
    Folders folders;
    // No library is installed while these run. Formats 147 to 149 report the missing fax library
    // and 150 and 151 the missing compression library, whereas 149 and 152 succeed once the kernel
    // is told to compress.
    struct Case {
        int32_t format, bits, optionFlags, expected;
    } cases[] = {
        {147, 1, 0, kResultNoFaxLibrary.code()},
        {148, 1, 0, kResultNoFaxLibrary.code()},
        {149, 1, kSaveOptionAscii85, kResultNoFaxLibrary.code()},
        {149, 1, kSaveOptionKernelCompress, kResultOk.code()}, // the kernel needs no library
        {150, 8, 0, kResultNoCompressLibrary.code()},
        {151, 24, 0, kResultNoCompressLibrary.code()},
        {152, 24, kSaveOptionKernelCompress, kResultOk.code()},
    };
    for (const Case& c : cases) {
        const std::string path = folders.output.file("c.pdf");
        SaveSetup setup(path, 16, 16, 24, 1, c.format, c.bits);
        setup.options().flags = c.optionFlags;
        EXPECT_EQ(setup.save(), c.expected) << c.format;
        // Lets the next case start without a target. A refused save may have left no file, which
        // remove accepts.
        std::filesystem::remove(path);
    }
    // Comes after the loop because it changes the outcome for the compression formats: a library
    // that loads but lacks the entry has a result of its own, distinct from a missing library.
    folders.install(FAKE_EMPTY_LIBRARY, "libqfcmp14n.so");
    SaveSetup setup(folders.output.file("e.pdf"), 16, 16, 24, 1, 150, 24);
    EXPECT_EQ(setup.save(), kResultNoCompressEntry);
    EXPECT_TRUE(folders.noTemporaryFiles());
    expectNothingLeft();
}

TEST(Compressors, KernelServicesThatAreMissingRefuseTheSave) {
    Folders folders;
    for (int32_t format : {149, 150, 179, 188}) {
        SaveSetup setup(folders.output.file("m.pdf"), 16, 16, 1, 1, format, format == 150 ? 8 : 1);
        setup.options().flags = kSaveOptionKernelCompress;
        // Both services are cleared although a format may need just one of them. The flag above
        // selects the kernel's compressor, so the refusal is not about a missing library.
        setup.request().saveFile = nullptr;
        setup.request().saveMemory = nullptr;
        EXPECT_EQ(setup.save(), kResultInvalidRequest) << format;
    }
    EXPECT_TRUE(folders.noTemporaryFiles());
    expectNothingLeft();
}

// One line of the log, with the fields in the order in which readLog extracts them.
struct LoggedCall {
    int32_t size, height, bitCount, quality, code, firstByte;
};

std::vector<LoggedCall> readLog(const std::string& path) {
    std::vector<LoggedCall> calls;
    std::ifstream in(path);
    LoggedCall c{};
    // Stops at the end of the file or at the first incomplete line, which is not added. A log that
    // does not exist gives an empty list, and the caller's check of the count then fails.
    while (in >> c.size >> c.height >> c.bitCount >> c.quality >> c.code >> c.firstByte) {
        calls.push_back(c);
    }
    return calls;
}

TEST(Compressors, JpegBlockIsOfferedTwiceAsLargeOnceAndRowsKeepTheirOrder) {
    Folders folders;
    folders.install(FAKE_COMPRESSION_LIBRARY, "libqfcmp14n.so");
    const std::string log = folders.output.file("calls.log");
    // The library reads its instructions from the environment, so both variables have to be set
    // before the save that is meant to follow them.
    setenv("WRITER_FAKE_LOG", log.c_str(), 1);
    // 200 x 100 at 24 bits: rows of 600 bytes, so the first block is 60,000;
    // at 8 bits rows of 200, so 20,000. A small page's first block still
    // holds the JPEG headers (16 KiB).
    struct Case {
        // Traced through: 90,000 does not fit 60,000 but fits the doubled 120,000, so two calls;
        // 50,000 fits at once; 30,000 needs the doubling from 20,000 to 40,000; 130,000 exceeds
        // even 120,000 and the save fails after the second call. The 11 x 8 page has 8 rows of 33
        // bytes plus padding, far below the minimum of 16,384, so that minimum is offered.
        int32_t width, height, rowOrder, format, bits, need, expected, calls, firstSize;
    } cases[] = {
        {200, 100, -1, 150, 24, 90000, kResultOk.code(), 2, 60000},
        {200, 100, 1, 151, 24, 50000, kResultOk.code(), 1, 60000},
        {200, 100, 1, 152, 8, 30000, kResultOk.code(), 2, 20000},
        {200, 100, -1, 150, 24, 130000, kResultInvalidRequest.code(), 2,
         60000}, // the second -13 stands
        {11, 8, 1, 150, 24, 700, kResultOk.code(), 1, 16384},
    };
    for (const Case& c : cases) {
        // Each case counts its own calls, so entries of the case before must be gone.
        std::filesystem::remove(log);
        setenv("WRITER_FAKE_NEED", std::to_string(c.need).c_str(), 1);
        const std::string path = folders.output.file("j.pdf");
        SaveSetup setup(path, c.width, c.height, 24, c.rowOrder, c.format, c.bits);
        setup.request().qualityFactor = 77;
        // The first stored row's first byte tells the order the rows came in.
        kernelBitmapSetPixel(&setup.bitmap(), 0, 0, 0x102030);
        // The two marked pixels differ in their blue byte, 0x30 in row 0 and 0x60 in the last row,
        // and blue is the first byte stored for a pixel.
        kernelBitmapSetPixel(&setup.bitmap(), 0, c.height - 1, 0x405060);
        ASSERT_EQ(setup.save(), c.expected);
        const std::vector<LoggedCall> calls = readLog(log);
        // Has to stop the test on a mismatch, because calls[0] is read below.
        ASSERT_EQ(calls.size(), static_cast<size_t>(c.calls));
        for (size_t i = 0; i < calls.size(); ++i) {
            // The first call offers firstSize and the second twice that, for example 60,000 and
            // then 120,000.
            EXPECT_EQ(calls[i].size, c.firstSize * static_cast<int32_t>(i + 1));
            // In a bitmap header a negative height means that the top row comes first. It has to
            // agree with the order the rows are really in, or the picture comes out upside down.
            EXPECT_EQ(calls[i].height, c.rowOrder == 1 ? -c.height : c.height);
            EXPECT_EQ(calls[i].bitCount, c.bits);
            // Format 150 passes a fixed 2 and ignores the request's factor of 77; the other two
            // formats pass the factor on.
            EXPECT_EQ(calls[i].quality, c.format == 150 ? 2 : 77);
            EXPECT_EQ(calls[i].code, c.format == 150 ? 10 : c.format == 151 ? 23 : 21);
        }
        if (c.bits == 24) {
            // Blue, green, red rows in storage order.
            EXPECT_EQ(calls[0].firstByte, c.rowOrder == 1 ? 0x30 : 0x60);
        }
        if (c.expected == kResultOk) {
            const Bytes bytes = readFile(path);
            const std::string text(bytes.begin(), bytes.end());
            // The length object must hold the bytes the library used, not the size of the block:
            // 90,000 in the first case, although the block offered was 120,000.
            EXPECT_NE(text.find("\n" + std::to_string(c.need) + "\nendobj\n"), std::string::npos);
            EXPECT_NE(text.find(std::string(16, '\xab')), std::string::npos);
        }
    }
    unsetenv("WRITER_FAKE_LOG");
    unsetenv("WRITER_FAKE_NEED");
    expectNothingLeft();
}

// The pixel of the row-by-row JPEG tests: noise over gradients, so that
// the coded stream outgrows the writer's first output block.
uint32_t photoPixel(int32_t x, int32_t y) {
    // Depends on x and y alone, so the reference rows and the bitmaps filled later hold the same
    // picture. The arithmetic is unsigned because the products are meant to wrap.
    uint32_t noise = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    // For the 611 x 419 picture the gradient reaches 159 and the noise 63, so red and green stay
    // at 222 or less and the mask does not cut them; blue reaches 128 + 63 = 191.
    const uint32_t red = (x * 160 / 611 + (noise & 63)) & 255;
    const uint32_t green = (y * 160 / 419 + (noise >> 8 & 63)) & 255;
    const uint32_t blue = ((x + y) / 8 + (noise >> 16 & 63)) & 255;
    return red << 16 | green << 8 | blue;
}

// fltSaveRows' failing row: getRow as the kernel's, refusing one row.
int32_t gFailingRow = -1;
// Has to be filled from the request before getRowFailingOnce is installed, since that function
// forwards to it.
GetRowService gKernelGetRow = nullptr;
// A plain function with C linkage can capture nothing, hence the two globals. It compares the
// starting index alone, so a request for several rows that merely spans the failing one would be
// passed on.
extern "C" int32_t getRowFailingOnce(KernelBitmap* source, KernelBitmap* prepared, uint8_t* buffer,
                                     int32_t index, int32_t count, int32_t flags, int32_t a,
                                     int32_t b, void* info) {
    if (index == gFailingRow) {
        return kResultReadFailed.code();
    }
    return gKernelGetRow(source, prepared, buffer, index, count, flags, a, b, info);
}

TEST(Compressors, JpegRowByRowWritesTheWholeBlockCodingAndPassesFailuresOn) {
    Folders folders;
    folders.install(COMPRESSION_LIBRARY, "libqfcmp14n.so");
    constexpr int32_t kWidth = 611, kHeight = 419;
    // The stream the whole-block entry codes for these pixels.
    const size_t stride = (kWidth * 3 + 3) / 4 * 4;
    // A row has 611 x 3 = 1833 bytes, padded to 1836 so that it ends on a multiple of four. The
    // vector starts out zeroed, which gives the padding bytes a defined value.
    Bytes rows(stride * kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = photoPixel(x, y);
            uint8_t* at = rows.data() + stride * y + 3 * x;
            at[0] = static_cast<uint8_t>(pixel);
            at[1] = static_cast<uint8_t>(pixel >> 8);
            at[2] = static_cast<uint8_t>(pixel >> 16);
        }
    }
    // As large as the raw pixels. The size is passed in as the room available and comes back as
    // the bytes used, to which the vector is cut below.
    Bytes whole(rows.size());
    {
        HMODULE library = LoadLibraryA("QFCMP14N.DLL");
        ASSERT_NE(library, nullptr);
        auto saveBuffer =
            reinterpret_cast<FltSaveBufferFunction>(GetProcAddress(library, "fltSaveBuffer"));
        ASSERT_NE(saveBuffer, nullptr);
        BitmapInfoHeader header{};
        header.size = sizeof header;
        header.width = kWidth;
        // Negative because the rows above were filled from the top down.
        header.height = -kHeight;
        header.bitCount = 24;
        int32_t size = static_cast<int32_t>(whole.size());
        // Quality 100 and code 21 are what a save in format 152 with a quality factor of 100
        // passes; with other values the streams could not be equal.
        ASSERT_EQ(saveBuffer(rows.data(), &header, whole.data(), &size, 100, 0, 21, 0, 0),
                  kResultOk);
        FreeLibrary(library);
        whole.resize(static_cast<size_t>(size));
        ASSERT_GT(whole.size(), size_t{256 * 1024}); // past the first output block
    }
    const std::string expected(whole.begin(), whole.end());
    // The pixels are set by coordinate, so both storage orders hold the same picture and must
    // produce the same stream.
    for (int32_t rowOrder : {1, -1}) {
        SCOPED_TRACE(rowOrder);
        const std::string path = folders.output.file("rows.pdf");
        SaveSetup setup(path, kWidth, kHeight, 24, rowOrder, 152, 24);
        setup.request().qualityFactor = 100;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                kernelBitmapSetPixel(&setup.bitmap(), x, y, photoPixel(x, y));
            }
        }
        ASSERT_EQ(setup.save(), kResultOk);
        const Bytes bytes = readFile(path);
        const std::string text(bytes.begin(), bytes.end());
        // Ties the coded bytes to the start of the stream, so that extra bytes in front would be
        // noticed. Zero bytes in the data do no harm, as both strings carry their length.
        const size_t at = text.find("stream\n" + expected);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(text.find("\n" + std::to_string(expected.size()) + "\nendobj\n"),
                  std::string::npos); // the length object

        // A row refused in the middle is the save's result.
        const int64_t blocks = kernelLiveBlocks();
        // The real service is kept first, then row 209 of 419 is made to fail, when part of the
        // stream has already been coded.
        gKernelGetRow = setup.request().getRow;
        gFailingRow = kHeight / 2;
        setup.request().getRow = getRowFailingOnce;
        EXPECT_EQ(setup.save(), kResultReadFailed);
        setup.request().getRow = gKernelGetRow;
        EXPECT_EQ(kernelLiveBlocks(), blocks);
        EXPECT_EQ(kernelOpenHandles(), 0);
    }
    // Memory running out anywhere, the output block's growth included,
    // fails the save and leaves no block behind.
    SaveSetup setup(folders.output.file("short.pdf"), kWidth, kHeight, 24, 1, 152, 24);
    setup.request().qualityFactor = 100;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            kernelBitmapSetPixel(&setup.bitmap(), x, y, photoPixel(x, y));
        }
    }
    const int64_t blocks = kernelLiveBlocks();
    int32_t result = kResultNoMemory.code();
    int64_t allowed = 0;
    // Each round lets one more allocation succeed than the round before, so the failure moves
    // through the save until nothing fails. The limit of 200 ends the loop if success does not
    // come.
    for (; allowed < 200 && result != kResultOk; ++allowed) {
        kernelFaultAllocationsAfter(allowed);
        result = setup.save();
        // Switched off before the checks, so that the fault stays confined to the save.
        kernelFaultAllocationsAfter(-1);
        EXPECT_TRUE(result == kResultOk || result < 0) << allowed;
        EXPECT_EQ(kernelLiveBlocks(), blocks) << allowed;
        EXPECT_EQ(kernelOpenHandles(), 0) << allowed;
    }
    // Without this the loop could run out at its limit with the later allocations untried.
    EXPECT_EQ(result, kResultOk);
}

// A saveFile that fails after looking at the save options current then.
uint8_t gOptionsSeen[kKernelSaveOptionsSize];
// Copies the options at the moment of the call, since the test can look at them just after the
// save has put the former ones back.
extern "C" int32_t failingSaveFile(const char*, KernelBitmap*, int32_t, int32_t, int32_t, int32_t,
                                   int32_t, int32_t, int32_t) {
    kernelGetSaveOptions(gOptionsSeen, sizeof gOptionsSeen);
    return kResultWriteFailed.code();
}

TEST(Compressors, Jbig2KeepsTheKernelSaveOptionsAndItsTemporaryFile) {
    Folders folders;
    uint8_t custom[kKernelSaveOptionsSize] = {17, 0, 0, 0, 1,  2,  3,  4, 5,
                                              6,  7, 8, 9, 10, 11, 12, 13};
    // Values unlike the ones the JBIG2 save sets, so that a missing restore cannot pass unnoticed.
    ASSERT_EQ(kernelSetSaveOptions(custom), kResultOk);
    // The failing pass is the one that fills gOptionsSeen, which is compared after the loop.
    for (bool fail : {false, true}) {
        SaveSetup setup(folders.output.file("b.pdf"), 30, 20, 1, -1, 188, 1);
        if (fail) {
            setup.request().saveFile = failingSaveFile;
        }
        EXPECT_EQ(setup.save(), fail ? kResultWriteFailed : kResultOk);
        uint8_t after[kKernelSaveOptionsSize] = {};
        ASSERT_EQ(kernelGetSaveOptions(after, sizeof after), kResultOk);
        // Holds for both passes: a failed write has to restore the caller's options too.
        EXPECT_EQ(std::memcmp(after, custom, sizeof custom), 0);
        EXPECT_TRUE(folders.noTemporaryFiles());
    }
    const uint8_t jbig2Options[kKernelSaveOptionsSize] = {17, 0,   0, 0,   15, 0,   0, 0,  3,
                                                          2,  255, 0, 255, 0,  255, 0, 255};
    EXPECT_EQ(std::memcmp(gOptionsSeen, jbig2Options, sizeof jbig2Options), 0);
    expectNothingLeft();
}

TEST(Compressors, NoTemporaryFileIsLeftOnAnyPath) {
    Folders folders;
    // Copies of the built libraries, so that none of the combinations ends early for want of a
    // companion.
    folders.install((buildBinFolder() + "/libqffax14n.so").c_str(), "libqffax14n.so");
    folders.install((buildBinFolder() + "/libqfcmp14n.so").c_str(), "libqfcmp14n.so");
    for (int32_t format : {147, 149, 150, 151, 179, 188}) {
        for (int32_t flags : {0, kSaveOptionKernelCompress}) {
            for (bool fail : {false, true}) {
                const int32_t bits = format == 150 || format == 151 ? 24 : 1;
                SaveSetup setup(folders.output.file("t.pdf"), 33, 21, 24, 1, format, bits);
                setup.options().flags = flags | kSaveOptionAscii85;
                if (fail) {
                    setup.request().saveFile = failingSaveFile;
                }
                const int32_t result = setup.save();
                // Success is accepted even with the failing service, because a combination that
                // does not call saveFile is untouched by it. Without that service nothing but
                // success will do.
                EXPECT_TRUE(result == kResultOk || (fail && result == kResultWriteFailed))
                    << format << " " << flags << " " << result;
                // Checked after each save, so that a leftover is reported for the format that
                // caused it.
                EXPECT_TRUE(folders.noTemporaryFiles()) << format;
            }
        }
    }
    expectNothingLeft();
}

} // namespace
