// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "platform/win_api.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

using namespace testsupport;

namespace {

// Each case gets a file name of its own, mode0 onwards, because a creation mode has no effect on a
// file that already exists.
TEST(KernelFiles, PermissionValuesMeanWhatTheRuntimeMeans) {
    // A writable file can also be read; "read" alone is read-only. The umask
    // applies as to any created file.
    struct Case {
        int32_t permission;
        mode_t mode;
    };
    // Under the umask of 022 a request for 0666 comes out as 0644, while 0444 has no write bits to
    // lose and stays as it is.
    const Case cases[] = {{kKernelPermissionWrite, 0644},
                          {kKernelPermissionWrite | kKernelPermissionRead, 0644},
                          {kKernelPermissionRead, 0444},
                          {0, 0}};
    ScratchFolder folder;
    // The umask belongs to the whole process. It is pinned to 022 so that the expected modes do
    // not depend on the environment, and the old value is kept for putting back after the loop.
    const mode_t previous = umask(022);
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = folder.file("mode" + std::to_string(index++));
        const int32_t h = kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, c.permission);
        // Permission 0 must yield a handle too: the mode of a new file governs later opens, not
        // the one that creates it.
        ASSERT_NE(h, kKernelNoHandle) << c.permission;
        kernelFileClose(h);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "permission 0x" << std::hex << c.permission;
    }
    umask(previous);
}

TEST(KernelFiles, OpenFlagsAreTheRuntimeValuesAndNeverTruncate) {
    ScratchFolder folder;
    const std::string path = folder.file("f.bin");
    // 0x102 creates a missing file, read and write.
    int32_t h = kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
    ASSERT_NE(h, kKernelNoHandle);
    EXPECT_EQ(kernelFileWrite(h, "hello world", 11), 11);
    kernelFileClose(h);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);

    // Opening again (created-when-missing, or read/write) keeps the content.
    h = kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
    kernelFileClose(h);
    h = kernelFileOpen(path.c_str(), kKernelOpenReadWrite, 0);
    ASSERT_NE(h, kKernelNoHandle);
    // Still 11 bytes after two more opens, one of them with the create flag, so neither cut the
    // file.
    EXPECT_EQ(kernelFileSeek(h, 0, kKernelSeekEnd), 11);
    EXPECT_EQ(kernelFileSeek(h, 6, kKernelSeekStart), 6);
    EXPECT_EQ(kernelFileSeek(h, 0, kKernelSeekCurrent), 6);
    char buffer[32] = {};
    // From offset 6 only 5 of the 11 bytes remain, so a request for 32 gives 5. The zeroed buffer
    // supplies the terminator that the string comparison needs.
    EXPECT_EQ(kernelFileRead(h, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "world");
    // The end of the file gives 0, which callers can tell from the -1 of an unusable handle.
    EXPECT_EQ(kernelFileRead(h, buffer, 4), 0);
    EXPECT_EQ(kernelFileSetLength(h, 5), 1);
    EXPECT_EQ(kernelFileSeek(h, 0, kKernelSeekEnd), 5);
    kernelFileClose(h);

    // Read only cannot write; missing files and bad flags give -1.
    h = kernelFileOpen(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    EXPECT_NE(kernelFileWrite(h, "x", 1), 1);
    kernelFileClose(h);
    EXPECT_EQ(kernelFileOpen(folder.file("missing").c_str(), kKernelOpenReadOnly, 0),
              kKernelNoHandle);
    EXPECT_EQ(kernelFileOpen(folder.file("missing").c_str(), kKernelOpenReadWrite, 0),
              kKernelNoHandle);
    // The file exists at this point, so the refusal can come only from the flag value.
    EXPECT_EQ(kernelFileOpen(path.c_str(), 0x8000, 0), kKernelNoHandle);
    // On Linux a plain read-only open of a directory succeeds, so turning folders away takes more
    // than passing on the result of open.
    EXPECT_EQ(kernelFileOpen(folder.path().c_str(), kKernelOpenReadOnly, 0), kKernelNoHandle);
    EXPECT_EQ(kernelFileRead(12345, buffer, 1), -1);
    EXPECT_EQ(kernelFileSeek(12345, 0, 0), -1);
    // Each successful open above has its close, and the refused ones must not leave a handle
    // behind.
    EXPECT_EQ(kernelOpenHandles(), 0);
}

TEST(KernelFiles, FaultInjection) {
    ScratchFolder folder;
    const std::string path = folder.file("f.bin");
    const int32_t h =
        kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
    // The write limit counts bytes: "abc" uses 3 of the 5, "defg" gets the remaining 2, and the
    // next write gets 0. The value -1 lifts the limit.
    kernelFaultWritesAfter(5);
    EXPECT_EQ(kernelFileWrite(h, "abc", 3), 3);
    EXPECT_EQ(kernelFileWrite(h, "defg", 4), 2); // short
    EXPECT_EQ(kernelFileWrite(h, "x", 1), 0);
    kernelFaultWritesAfter(-1);
    EXPECT_EQ(kernelFileWrite(h, "x", 1), 1);
    kernelFileSeek(h, 0, kKernelSeekStart);
    char buffer[8];
    // The read limit counts calls, not bytes: with 1, a whole two-byte read succeeds and the next
    // call fails. The file still has 4 bytes left then, so the -1 is not an end of file.
    kernelFaultReadsAfter(1);
    EXPECT_EQ(kernelFileRead(h, buffer, 2), 2);
    EXPECT_EQ(kernelFileRead(h, buffer, 2), -1);
    kernelFaultReadsAfter(-1);
    kernelFileClose(h);
    // "abc", the "de" that got through of the short write, and the "x" written after the limit was
    // lifted.
    EXPECT_EQ(readFile(path), bytesOf("abcdex"));
}

// A registered name opens like a file but has no file behind it. Seeks and reads follow the same
// rules as on disk, while writing and read/write opening are refused.
TEST(KernelFiles, RedirectedInputServedFromMemory) {
    const std::string content = "%!PS-Adobe-3.0\n%%Pages: 1\n";
    ASSERT_EQ(kernelRegisterMemoryFile("served-input", content.data(), content.size()), kResultOk);
    const int32_t h = kernelFileOpen("served-input", kKernelOpenReadOnly, kKernelPermissionRead);
    ASSERT_NE(h, kKernelNoHandle);
    EXPECT_EQ(kernelFileSeek(h, 0, kKernelSeekEnd), static_cast<int32_t>(content.size()));
    EXPECT_EQ(kernelFileSeek(h, 2, kKernelSeekStart), 2);
    // Larger than the 26 bytes of content and zeroed, so that the 24 bytes read from offset 2 end
    // in a terminator and compare as a string.
    char buffer[64] = {};
    EXPECT_EQ(kernelFileRead(h, buffer, sizeof buffer), static_cast<int32_t>(content.size() - 2));
    EXPECT_EQ(std::string(buffer), content.substr(2));
    EXPECT_NE(kernelFileWrite(h, "x", 1), 1);
    kernelFileClose(h);
    EXPECT_EQ(kernelFileOpen("served-input", kKernelOpenReadWrite, 0), kKernelNoHandle);
    // Registering null data of length 0 withdraws the name, and the open that follows finds
    // nothing.
    EXPECT_EQ(kernelRegisterMemoryFile("served-input", nullptr, 0), kResultOk);
    EXPECT_EQ(kernelFileOpen("served-input", kKernelOpenReadOnly, 0), kKernelNoHandle);
    EXPECT_EQ(kernelRegisterMemoryFile("a/b", "x", 1), kResultInvalidRequest);
}

// Waits until the thread tid sits in the read system call (or, where the
// system does not show it, a moment).
void waitUntilInRead(pid_t tid) {
    // Linux starts this file with the number of the system call the thread is blocked in, or with
    // the word "running". Without a number the extraction fails, and the function settles for a
    // single 200 ms pause.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    // At most 500 looks, 10 ms apart, or about 5 seconds. Running out is not reported, so a caller
    // cannot take the return as proof that the thread is in the read.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        long number = -1;
        if (!(in >> number)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        if (number == SYS_read) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(KernelFiles, BlockedReadHoldsUpNoOtherCallAndOutlivesItsClose) {
    ScratchFolder folder;
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Our own write end, opened first so that the kernel's read-only open
    // does not wait for a writer.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // Because the writer stays open, a read on the empty pipe waits for data instead of reporting
    // the end of the file.
    const int32_t blocked = kernelFileOpen(fifo.c_str(), kKernelOpenReadOnly, 0);
    ASSERT_NE(blocked, kKernelNoHandle);

    // Zero means that the reader has not started yet. The value is the system's thread id, which
    // the path under /proc needs and std::thread::id does not give.
    std::atomic<pid_t> readerTid{0};
    char received[5] = {};
    // The async policy forces a real thread. A deferred call would not run until get(), and the
    // loop waiting for readerTid would never end.
    auto reader = std::async(std::launch::async, [&] {
        readerTid = static_cast<pid_t>(syscall(SYS_gettid));
        return kernelFileRead(blocked, received, 4);
    });
    while (readerTid == 0) {
        std::this_thread::yield();
    }
    waitUntilInRead(readerTid);

    // Another file's calls, and the close of the blocked handle, finish
    // while the read waits. They run on a thread of their own so that a
    // hold-up fails the test instead of hanging it.
    const std::string other = folder.file("other.bin");
    auto otherCalls = std::async(std::launch::async, [&] {
        const int32_t h =
            kernelFileOpen(other.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
        char back[6] = {};
        // The steps depend on each other and stop at the first failure: write "abcde", go to 1,
        // read "bcde", then cut the file to 2 bytes, which leaves the "ab" checked at the end.
        const bool done = h != kKernelNoHandle && kernelFileWrite(h, "abcde", 5) == 5 &&
                          kernelFileSeek(h, 1, kKernelSeekStart) == 1 &&
                          kernelFileRead(h, back, 4) == 4 && kernelFileSetLength(h, 2) == 1 &&
                          std::string(back) == "bcde";
        kernelFileClose(h);
        kernelFileClose(blocked);
        return done;
    });
    const bool finished =
        otherCalls.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "another handle's calls waited for a blocked read";
    // The reader must still be waiting here. Otherwise the other calls would not have been tested
    // against a blocked read, or the close would have broken it off.
    EXPECT_NE(reader.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);

    // The read still has its descriptor after the close and gets the bytes.
    ASSERT_EQ(write(writer, "fifo", 4), 4);
    EXPECT_EQ(reader.get(), 4);
    EXPECT_STREQ(received, "fifo");
    EXPECT_TRUE(otherCalls.get());
    EXPECT_EQ(readFile(other), bytesOf("ab"));
    // The close took the handle out of use at once for new calls, although the read already under
    // way was allowed to finish.
    EXPECT_EQ(kernelFileRead(blocked, received, 1), -1);
    EXPECT_EQ(kernelOpenHandles(), 0);
    close(writer);
}

TEST(KernelMemory, ReallocKeepsOldBlockAndSlotRecordHoldsTwoPointers) {
    // Compared with the count at the end rather than with zero, so that blocks already live before
    // this test do not matter.
    const int64_t live = kernelLiveBlocks();
    auto* block = static_cast<char*>(kernelMemAlloc(16));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789abcdef", 16);
    kernelFaultAllocationsAfter(0);
    // The result is only compared, not assigned to block: after a failed realloc the old block is
    // still valid and still has to be freed by its owner.
    EXPECT_EQ(kernelMemRealloc(block, 64), nullptr);
    EXPECT_EQ(kernelMemAlloc(1), nullptr);
    EXPECT_EQ(kernelMemAllocArray(8, 1), nullptr);
    kernelFaultAllocationsAfter(-1);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    block = static_cast<char*>(kernelMemRealloc(block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    kernelMemFree(block);

    // This asks for 8 x 1 bytes, but two pointers take 16 on a 64-bit build, so the allocation has
    // to be larger than requested, and zeroed as well.
    auto** record = static_cast<void**>(kernelMemAllocArray(8, 1));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[0], nullptr);
    EXPECT_EQ(record[1], nullptr);
    record[1] = &record; // both pointer-sized words are usable
    kernelMemFree(record);
    EXPECT_EQ(kernelLiveBlocks(), live);
}

TEST(KernelSlots, ValuesArePerThread) {
    const int32_t index = kernelSlotAlloc();
    ASSERT_NE(index, -1);
    int mine = 0;
    kernelSlotSet(index, &mine);
    // Starts non-null, so that the null expected below can only have come from kernelSlotGet in
    // the other thread.
    void* seenByOther = &mine;
    std::thread other([&] {
        seenByOther = kernelSlotGet(index);
        int theirs = 0;
        kernelSlotSet(index, &theirs);
    });
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(kernelSlotGet(index), &mine);
    kernelSlotFree(index);
    // Whether or not the same index comes back, a new slot has to start empty and must not show
    // the &mine left in the freed one.
    const int32_t again = kernelSlotAlloc();
    EXPECT_EQ(kernelSlotGet(again), nullptr);
    kernelSlotFree(again);
}

TEST(KernelBitmaps, CopyRowOrderColorsAndPalette) {
    KernelBitmap bitmap{};
    // Three one-byte pixels take a line of 4 bytes, so each row ends in a byte of padding.
    ASSERT_EQ(kernelBitmapCreate(&bitmap, 3, 2, 8, 1), kResultOk);
    EXPECT_EQ(bitmap.bytesPerLine, 4);
    kernelBitmapSetPixel(&bitmap, 0, 0, 7);
    kernelBitmapSetPixel(&bitmap, 2, 1, 200);
    const uint8_t colors[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    EXPECT_EQ(kernelBitmapPutColors(&bitmap, colors, 2), kResultOk);
    // This pixel was never set and so has index 0. Its entry 1, 2, 3 shows as 0x030201: colours
    // are given blue first, four bytes each, and the fourth byte (99) is stored as 0.
    EXPECT_EQ(kernelBitmapPixelRgb(&bitmap, 1, 0), 0x030201u); // index 0
    EXPECT_EQ(kernelBitmapPaletteEntries(&bitmap)[7], 0);

    KernelBitmap copy{};
    ASSERT_EQ(kernelBitmapCopy(&copy, &bitmap, kKernelBitmapRecordSize), kResultOk);
    // Changes only the copy. The original still reads 7 because the two do not share pixels.
    kernelBitmapSetPixel(&copy, 0, 0, 1);
    EXPECT_EQ(kernelBitmapRowAt(&bitmap, 0)[0], 7);
    EXPECT_EQ(kernelBitmapCopy(&copy, &bitmap, 100), kResultInvalidRequest);

    // Turning the row order keeps every row where it shows.
    ASSERT_EQ(kernelBitmapSetRowOrder(nullptr, &bitmap, kKernelBitmapRecordSize, -1), kResultOk);
    EXPECT_EQ(bitmap.rowOrder, -1);
    EXPECT_EQ(kernelBitmapRowAt(&bitmap, 0)[0], 7);
    // With order -1 the top row is stored last: of two rows it starts at byte 4, one line in.
    EXPECT_EQ(bitmap.pixels[bitmap.bytesPerLine], 7); // now the second stored row
    ASSERT_EQ(kernelBitmapSetRowOrder(nullptr, &bitmap, kKernelBitmapRecordSize, 1), kResultOk);
    EXPECT_EQ(bitmap.pixels[0], 7);

    // LOGPALETTE has room for one entry in itself, so the second needs extra space behind it. The
    // zeroed storage leaves entry 0 black.
    alignas(LOGPALETTE) uint8_t storage[sizeof(LOGPALETTE) + sizeof(PALETTEENTRY)] = {};
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage);
    logical->palVersion = 0x300;
    logical->palNumEntries = 2;
    logical->palPalEntry[1] = PALETTEENTRY{0xAA, 0xBB, 0xCC, 0};
    HPALETTE palette = CreatePalette(logical);
    EXPECT_EQ(kernelBitmapSetPalette(&copy, palette), kResultOk);
    // The copy's pixel 0,0 was set to index 1 above. PALETTEENTRY lists red first, unlike the
    // colour bytes given to kernelBitmapPutColors.
    EXPECT_EQ(kernelBitmapPixelRgb(&copy, 0, 0), 0xAABBCCu);
    DeleteObject(palette);

    kernelBitmapFree(&copy);
    kernelBitmapFree(&bitmap);
    kernelBitmapFree(&bitmap); // a freed record is left alone
}

TEST(KernelBitmaps, DepthsAndSizes) {
    struct Case {
        int32_t bits;
        uint32_t written;
        uint32_t shown;
    };
    // At 1 and 4 bits the written value is a palette index, and the highest one shows as white. At
    // 16 bits a channel keeps its top five bits: 0x12, 0x34, 0x56 become 0x10, 0x30, 0x50.
    for (const Case c : {Case{1, 1, 0xFFFFFF}, Case{4, 15, 0xFFFFFF}, Case{16, 0x123456, 0x103050},
                         Case{24, 0x123456, 0x123456}, Case{32, 0x123456, 0x123456}}) {
        for (int32_t order : {1, -1}) {
            KernelBitmap bitmap{};
            ASSERT_EQ(kernelBitmapCreate(&bitmap, 5, 3, c.bits, order), kResultOk);
            kernelBitmapSetPixel(&bitmap, 4, 2, c.written);
            // Only the top five bits of each channel are compared, so what a 16-bit pixel puts in
            // the lower three does not matter.
            EXPECT_EQ(kernelBitmapPixelRgb(&bitmap, 4, 2) & 0xF8F8F8, c.shown & 0xF8F8F8) << c.bits;
            EXPECT_EQ(kernelBitmapPixelRgb(&bitmap, 0, 0), 0u);
            kernelBitmapFree(&bitmap);
        }
    }
    KernelBitmap bitmap{};
    EXPECT_EQ(kernelBitmapCreate(&bitmap, 0, 10, 24, 1), kResultInvalidRequest);
    EXPECT_EQ(kernelBitmapCreate(&bitmap, 10, 10, 7, 1), kResultInvalidRequest);
    // 100,000 rows of 300,000 bytes make 30 billion bytes, more than 32 bits can count. The next
    // case already exceeds them within a single line.
    EXPECT_EQ(kernelBitmapCreate(&bitmap, 100000, 100000, 24, 1), kResultInvalidRequest);
    EXPECT_EQ(kernelBitmapCreate(&bitmap, INT32_MAX, 1, 32, 1), kResultInvalidRequest);
}

// Page-sized bitmaps (megabytes, kept apart from the heap) start all zero,
// keep their last byte through a copy and give their rows as red, green,
// blue.
TEST(KernelBitmaps, PageSizedBitmaps) {
    for (const int32_t bits : {24, 32}) {
        KernelBitmap bitmap{};
        ASSERT_EQ(kernelBitmapCreate(&bitmap, 1700, 2200, bits, -1), kResultOk);
        const size_t bytes = size_t(bitmap.bytesPerLine) * size_t(bitmap.height);
        EXPECT_EQ(bitmap.pixels[0], 0);
        EXPECT_EQ(bitmap.pixels[bytes - 1], 0);
        kernelBitmapSetPixel(&bitmap, 1699, 2199, 0x123456);
        kernelBitmapSetPixel(&bitmap, 0, 2199, 0xABCDEF);
        KernelBitmap copy{};
        ASSERT_EQ(kernelBitmapCopy(&copy, &bitmap, kKernelBitmapRecordSize), kResultOk);
        // Freed before the copy is read, so the rows below can come only from pixels the copy
        // owns.
        kernelBitmapFree(&bitmap);
        std::vector<uint8_t> rgb(3 * 1700);
        ASSERT_EQ(kernelBitmapRowRgb(&copy, 2199, rgb.data()), kResultOk);
        EXPECT_EQ((std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3)),
                  (std::vector<uint8_t>{0xAB, 0xCD, 0xEF}))
            << bits;
        EXPECT_EQ((std::vector<uint8_t>(rgb.end() - 3, rgb.end())),
                  (std::vector<uint8_t>{0x12, 0x34, 0x56}))
            << bits;
        kernelBitmapFree(&copy);
    }
}

// The row conversions run many pixels at a time with the processor's
// shuffles and finish pixel by pixel: every width, so that each way of
// ending a row is taken, gives the colours pixel by pixel and writes
// nothing past the row.
TEST(KernelBitmaps, RgbRowsOfEveryWidthMatchThePixels) {
    for (const int32_t bits : {24, 32}) {
        for (int32_t width = 1; width <= 40; ++width) {
            KernelBitmap bitmap{};
            ASSERT_EQ(kernelBitmapCreate(&bitmap, width, 2, bits, 1), kResultOk);
            const size_t bytes = size_t(bitmap.bytesPerLine) * 2;
            for (size_t i = 0; i < bytes; ++i) {
                // The fill covers the padding as well and wraps at 256: for width 1, byte 7 is 7 *
                // 37 + 1 = 260, stored as 4. Neighbouring bytes differ, so a swapped channel or a
                // shifted pixel shows.
                bitmap.pixels[i] = static_cast<uint8_t>(i * 37 + width);
            }
            // The 16 bytes of 0xEE behind the row reveal a conversion that stores a whole vector
            // where only a few pixels are left.
            std::vector<uint8_t> rgb(3 * size_t(width) + 16, 0xEE);
            // With order 1 this is the last stored row, so no further row of pixels follows it.
            ASSERT_EQ(kernelBitmapRowRgb(&bitmap, 1, rgb.data()), kResultOk);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t shown = kernelBitmapPixelRgb(&bitmap, x, 1);
                const uint32_t given =
                    uint32_t(rgb[3 * x]) << 16 | uint32_t(rgb[3 * x + 1]) << 8 | rgb[3 * x + 2];
                ASSERT_EQ(given, shown) << bits << " bits, width " << width << ", x " << x;
            }
            for (size_t i = 3 * size_t(width); i < rgb.size(); ++i) {
                ASSERT_EQ(rgb[i], 0xEE) << bits << " bits, width " << width;
            }
            kernelBitmapFree(&bitmap);
        }
    }
}

} // namespace
