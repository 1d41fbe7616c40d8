// SPDX-License-Identifier: AGPL-3.0-or-later
// The save frame: format checks, target handling, failures and what they
// leave behind, the length stamp, sizes the file format cannot carry.
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/record_list.h"
#include "pdfwrite/save.h"
#include "platform/win_api.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// Some tests call this while a SaveSetup is still in scope, so the fixture itself must not hold a
// counted block or handle at that point.
void expectNothingLeft() {
    EXPECT_EQ(kernelLiveBlocks(), 0);
    EXPECT_EQ(kernelOpenHandles(), 0);
}

// Reads the last of the four header fields, bytes 35 to 38, where a new file keeps its total
// length. A file under 39 bytes cannot hold the whole field and gives 0.
uint32_t lengthStamp(const std::string& path) {
    const Bytes b = readFile(path);
    return b.size() >= 39 ? getU32(b.data() + 35) : 0;
}

// Records are 12 bytes and room is added 20 at a time. A failed append must return 0 and change
// neither the size nor the stored records, so that the same append succeeds once memory is back.
TEST(RecordList, GrowsByStepsAndKeepsRecordsWhenGrowthFails) {
    RecordList list(12, 20);
    EXPECT_EQ(list.at(0), nullptr);
    for (int32_t i = 0; i < 20; ++i) {
        const ObjectOffset record{i * 10, i, 1};
        ASSERT_EQ(list.append(&record, sizeof record), 1);
    }
    // Full at 20: the next record needs memory.
    kernelFaultAllocationsAfter(0);
    const ObjectOffset extra{1, 2, 1};
    EXPECT_EQ(list.append(&extra, sizeof extra), 0);
    kernelFaultAllocationsAfter(-1);
    EXPECT_EQ(list.size(), 20);
    // Record 19 was stored with offset 19 * 10, so 190 shows that the failed growth kept the old
    // block.
    EXPECT_EQ(static_cast<ObjectOffset*>(list.at(19))->offset, 190);
    EXPECT_EQ(list.append(&extra, sizeof extra), 1);
    EXPECT_EQ(list.at(-1), nullptr);
    // The list holds 21 records here, so index 21 is the first one past the end.
    EXPECT_EQ(list.at(21), nullptr);
    // One growth made room for 20 more: records 22 to 40 need no memory,
    // the 41st does.
    kernelFaultAllocationsAfter(0);
    // Nineteen appends take the list from 21 to 40 records while every allocation would fail.
    for (int32_t i = 21; i < 40; ++i) {
        ASSERT_EQ(list.append(&extra, sizeof extra), 1) << i;
    }
    EXPECT_EQ(list.append(&extra, sizeof extra), 0);
    kernelFaultAllocationsAfter(-1);
    EXPECT_EQ(list.size(), 40);
    list.clear();
    EXPECT_EQ(list.size(), 0);
    expectNothingLeft();
}

TEST(SaveFrame, UnwritableFormatsAreRefusedBeforeTheTargetIsTouched) {
    ScratchFolder folder;
    struct Case {
        // Some pairs join a usable format with a depth it does not take, such as 150 with 1 bit;
        // others, such as 145 or 0, are refused for the format number itself.
        int32_t format, bits;
    } cases[] = {{146, 16}, {146, 32}, {146, 3}, {150, 1}, {150, 4}, {188, 8},
                 {147, 8},  {179, 16}, {145, 1}, {153, 8}, {0, 1},   {149, 24}};
    for (const Case& c : cases) {
        const std::string path =
            folder.file("t" + std::to_string(c.format) + "_" + std::to_string(c.bits) + ".pdf");
        SaveSetup setup(path, 10, 10, 24, 1, c.format, c.bits);
        EXPECT_EQ(setup.save(), kResultInvalidRequest) << c.format << " " << c.bits;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    expectNothingLeft();
}

// The boundary is 65,535 bytes a row: 21,845 pixels of 3 bytes fit exactly, and one pixel more
// gives 65,538. The refused save runs first, so the missing file proves that it wrote nothing.
TEST(SaveFrame, RowsLongerThanTheWriterCanCarryAreRefusedUnwritten) {
    ScratchFolder folder;
    const std::string path = folder.file("wide.pdf");
    SaveSetup setup(path, 21846, 2, 24, 1, 146, 24); // 65,538 bytes a row
    EXPECT_EQ(setup.save(), kResultInvalidRequest);
    EXPECT_FALSE(std::filesystem::exists(path));
    SaveSetup fits(path, 21845, 2, 24, 1, 146, 24); // 65,535
    EXPECT_EQ(fits.save(), kResultOk);
    expectNothingLeft();
}

TEST(SaveFrame, TargetThatCannotBeCreated) {
    ScratchFolder folder;
    SaveSetup setup(folder.file("missing/folder/x.pdf"), 10, 10, 1, 1, 146, 1);
    EXPECT_EQ(setup.save(), kResultCannotCreate);
    expectNothingLeft();
}

// The names in a folder (a failed save leaves no private file behind).
std::vector<std::string> folderNames(const ScratchFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to compare with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveFrame, ShortWriteGivesWriteFailedAndLeavesNoFile) {
    ScratchFolder folder;
    // The image alone has 40 * 40 = 1,600 bytes before any text encoding, so each of these byte
    // budgets runs out before the file is complete.
    for (int64_t after : {int64_t{0}, int64_t{30}, int64_t{200}, int64_t{700}, int64_t{1200}}) {
        for (int32_t options : {0, kSaveOptionAscii85, kSaveOptionAsciiHex}) {
            const std::string path = folder.file("short.pdf");
            SaveSetup setup(path, 40, 40, 8, 1, 146, 8);
            setup.options().flags = options;
            kernelFaultWritesAfter(after);
            EXPECT_EQ(setup.save(), kResultWriteFailed) << after;
            // The fault setting outlives the save, so it is switched off before anything else
            // writes.
            kernelFaultWritesAfter(-1);
            EXPECT_EQ(folderNames(folder), std::vector<std::string>{}) << after;
        }
    }
    expectNothingLeft();
}

// A new file written over an existing one: a failure at any point, in a
// write or in the flush before the rename, leaves the old file as it was
// and no private file beside it; a success replaces it whole.
TEST(SaveFrame, AFailedOverwriteKeepsTheOldFile) {
    ScratchFolder folder;
    const std::string path = folder.file("kept.pdf");
    {
        SaveSetup first(path, 30, 30, 1, 1, 146, 1);
        ASSERT_EQ(first.save(), kResultOk);
    }
    const Bytes old = readFile(path);
    Bytes written;
    {
        const std::string other = folder.file("other.pdf");
        // Saves the same page once without faults. Its size bounds the loop below, and its bytes
        // are what the final, successful overwrite must reproduce.
        SaveSetup probe(other, 60, 60, 8, 1, 146, 8);
        ASSERT_EQ(probe.save(), kResultOk);
        written = readFile(other);
        std::filesystem::remove(other);
    }
    // Fails at every byte up to 64, which covers the 39-byte header, then at every 97th: 64, 161,
    // 258. The loop stops short of the full size, since a budget that large would let all the
    // writes through.
    for (size_t after = 0; after < written.size(); after += after < 64 ? 1 : 97) {
        SaveSetup setup(path, 60, 60, 8, 1, 146, 8);
        setup.options().pageNumber = 1;
        kernelFaultWritesAfter(static_cast<int64_t>(after));
        EXPECT_EQ(setup.save(), kResultWriteFailed) << after;
        kernelFaultWritesAfter(-1);
        // ASSERT, because once the old file is damaged every later round would fail as well.
        ASSERT_EQ(readFile(path), old) << after;
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{"kept.pdf"}) << after;
    }
    {
        SaveSetup setup(path, 60, 60, 8, 1, 146, 8);
        // Here all the writes succeed and only the flush fails, which must still stop the new file
        // from taking the old one's name.
        kernelFaultFlushesAfter(0);
        EXPECT_EQ(setup.save(), kResultWriteFailed);
        kernelFaultFlushesAfter(-1);
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{"kept.pdf"});
        // The same save goes through once the faults are gone: the new file,
        // byte for byte as written on its own, in the old one's place.
        EXPECT_EQ(setup.save(), kResultOk);
        EXPECT_EQ(readFile(path), written);
        EXPECT_EQ(folderNames(folder), std::vector<std::string>{"kept.pdf"});
    }
    expectNothingLeft();
}

// A read-only target is not replaced by a new file (as it was not written
// over in place): run as an unprivileged user, for whom the mode counts.
TEST(SaveFrame, AReadOnlyTargetIsNotReplaced) {
    ScratchFolder folder;
    const std::string path = folder.file("ro.pdf");
    {
        SaveSetup first(path, 10, 10, 1, 1, 146, 1);
        ASSERT_EQ(first.save(), kResultOk);
    }
    const Bytes before = readFile(path);
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    // The dropped user must be able to create files in this folder. Otherwise the save would fail
    // because of the folder's mode and prove nothing about the read-only file.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0777));
    auto attempt = [&] {
        SaveSetup setup(path, 20, 20, 1, 1, 146, 1);
        return setup.save();
    };
    if (geteuid() != 0) {
        EXPECT_EQ(attempt(), kResultCannotCreate);
    } else {
        // Root ignores file modes, so the attempt runs in a child process that gives up its
        // privileges, while the test process keeps its own.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: after setuid the process would no longer have the right to
            // change it.
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            // Exit code 0 means the save was refused as expected, 1 any other result, and 3 that
            // the privileges could not be dropped. _exit leaves without running destructors or
            // exit handlers, so the child does not clean up the folder that the parent still uses.
            _exit(!dropped ? 3 : attempt() == kResultCannotCreate ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An exit status has meaning only if the child ended by itself and was not killed by a
        // signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(folderNames(folder), std::vector<std::string>{"ro.pdf"});
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0700));
}

// A new file takes the mode a new file gets and replaces its target. A
// link stays a link, and the file it leads to is replaced; a folder, a
// device or a named pipe in the target's place is refused and left as it
// was (renaming over /dev/null as root would remove the device).
TEST(SaveFrame, ANewFileReplacesItsTargetByName) {
    ScratchFolder folder;
    const std::string path = folder.file("new.pdf");
    // The mask belongs to the whole process. With 022 fixed, a file created with 0666 must end up
    // as 0644; the earlier mask is put back afterwards.
    const mode_t mask = umask(022);
    {
        SaveSetup setup(path, 10, 10, 1, 1, 146, 1);
        ASSERT_EQ(setup.save(), kResultOk);
    }
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0644));
    umask(mask);

    const std::string linked = folder.file("linked.pdf");
    std::filesystem::create_directory(folder.file("sub"));
    const std::string second = folder.file("sub/second");
    // Builds a chain of two links: linked.pdf leads to sub/second, which leads back to new.pdf. A
    // relative link counts from the folder that holds it, so "../new.pdf" is found only when
    // resolved from sub.
    std::filesystem::create_symlink("../new.pdf", second);
    std::filesystem::create_symlink("sub/second", linked);
    const Bytes before = readFile(path);
    {
        SaveSetup setup(linked, 20, 20, 1, 1, 146, 1);
        ASSERT_EQ(setup.save(), kResultOk);
    }
    EXPECT_NE(readFile(path), before);
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_TRUE(std::filesystem::is_symlink(second));
    EXPECT_EQ(lengthStamp(path), readFile(path).size());

    const std::string dir = folder.file("dir.pdf");
    std::filesystem::create_directory(dir);
    const std::string pipe = folder.file("pipe.pdf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for writing alone waits for a reader, and none exists here, so the refusal
    // must not depend on such an open.
    for (const std::string& refused : {dir, pipe}) {
        SCOPED_TRACE(refused);
        SaveSetup setup(refused, 10, 10, 1, 1, 146, 1);
        EXPECT_EQ(setup.save(), kResultCannotCreate);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(folderNames(folder),
              (std::vector<std::string>{"dir.pdf", "linked.pdf", "new.pdf", "pipe.pdf", "sub"}));
    expectNothingLeft();
}

// Lets 0 to 11 allocations succeed before the failure. Depending on where it strikes, the save may
// finish or report lack of memory, but no other result is allowed, and a reported success must
// have left a file whose stamp matches its size.
TEST(SaveFrame, FailedAllocationsFailTheSaveCleanly) {
    ScratchFolder folder;
    for (int64_t after = 0; after < 12; ++after) {
        const std::string path = folder.file("alloc.pdf");
        SaveSetup setup(path, 30, 20, 4, -1, 146, 4);
        setup.setPasswords("u", "o");
        // Set after the fixture is built, so that only the save meets the failure.
        kernelFaultAllocationsAfter(after);
        const int32_t result = setup.save();
        kernelFaultAllocationsAfter(-1);
        EXPECT_TRUE(result == kResultOk || result == kResultNoMemory) << after << ": " << result;
        if (result == kResultOk) {
            EXPECT_EQ(lengthStamp(path), readFile(path).size());
        }
        // Removing a path that does not exist is no error, so this serves the failed rounds too.
        std::filesystem::remove(path);
    }
    expectNothingLeft();
}

// Page 5 asks for a change to an existing file, so the target must be recognised as the writer's
// own. The three contents are a PDF with a different second line, a header cut short, and an empty
// file.
TEST(SaveFrame, ForeignFilesAreRefusedAndLeftAsTheyWere) {
    ScratchFolder folder;
    const std::string path = folder.file("foreign.pdf");
    for (const std::string& content :
         {std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"), std::string("%PDF"),
          std::string("")}) {
        writeFile(path, content);
        SaveSetup setup(path, 10, 10, 1, 1, 146, 1);
        setup.options().pageNumber = 5;
        EXPECT_EQ(setup.save(), kResultNotOwnFile);
        EXPECT_EQ(readTextFile(path), content);
    }
    expectNothingLeft();
}

TEST(SaveFrame, OwnFileUpdatesKeepWhatIsThere) {
    ScratchFolder folder;
    const std::string path = folder.file("own.pdf");
    {
        SaveSetup first(path, 10, 10, 1, 1, 146, 1);
        ASSERT_EQ(first.save(), kResultOk);
    }
    std::string before = readTextFile(path);
    struct Case {
        int32_t page, optionFlags, requestFlags;
    } cases[] = {{-1, 0, 0},
                 {2, 0, 0},
                 {1, kSaveOptionReplace, 0},
                 {1, kSaveOptionInsert, 0},
                 {1, 0, kSaveFlagAppend}};
    // Each case works on the file the previous one left, so five updates pile up and each must
    // keep all the sections before it.
    for (const Case& c : cases) {
        SaveSetup setup(path, 10, 10, 1, 1, 146, 1);
        setup.options().pageNumber = c.page;
        setup.options().flags = c.optionFlags;
        setup.request().flags = c.requestFlags;
        EXPECT_EQ(setup.save(), kResultOk);
        // An update only adds a section: the earlier bytes stay, but for
        // the header fields at bytes 23 to 38.
        const std::string after = readTextFile(path);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.substr(0, 23), before.substr(0, 23));
        // Compares everything from byte 39 to the old end; what follows in the new file is the
        // added section.
        EXPECT_EQ(after.substr(39, before.size() - 39), before.substr(39));
        before = after;
    }
    expectNothingLeft();
}

TEST(SaveFrame, PageOneOverwritesALongerFileAndCutsItsTail) {
    ScratchFolder folder;
    const std::string path = folder.file("over.pdf");
    // The old content is no PDF at all, yet the save succeeds, because a new file replaces its
    // target without needing to recognise it.
    writeFile(path, std::string(100000, 'x'));
    SaveSetup setup(path, 10, 10, 1, 1, 146, 1);
    ASSERT_EQ(setup.save(), kResultOk);
    const std::string text = readTextFile(path);
    EXPECT_LT(text.size(), 2000u);
    EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
    EXPECT_EQ(lengthStamp(path), text.size());
    expectNothingLeft();
}

TEST(SaveFrame, BothTextBitsGiveAscii85AndPermissionsGetTheFixedBits) {
    ScratchFolder folder;
    const std::string path = folder.file("a85.pdf");
    SaveSetup setup(path, 10, 10, 8, 1, 146, 8);
    setup.options().flags = kSaveOptionAscii85 | kSaveOptionAsciiHex;
    setup.setPasswords("user", "", false, 0);
    ASSERT_EQ(setup.save(), kResultOk);
    const std::string text = readTextFile(path);
    EXPECT_NE(text.find("/Filter [ /ASCII85Decode   ]\n>>\nstream\n"), std::string::npos);
    // Permissions of 0 come out as -3904, or 0xfffff0c0: the upper 20 bits and the two bits of
    // 0xc0 are set whatever the caller asks for.
    EXPECT_NE(text.find("/P -3904 /V 1 /Length 40\n"), std::string::npos);
    expectNothingLeft();
}

// A stand-in for the kernel's saveMemory: a block of bytes that counts up.
int32_t gLzwBytes = 0;
// The block is allocated here and never freed here, so it passes to the caller through handle. A
// code other than 178 is refused, which makes a save that asks for the wrong compression fail
// visibly.
extern "C" int32_t fakeSaveMemory(void** handle, KernelBitmap*, int32_t code, int32_t, int32_t,
                                  int32_t* size, int32_t) {
    if (code != 178) {
        return kResultInvalidRequest.code();
    }
    *handle = GlobalAlloc(0, static_cast<uintptr_t>(gLzwBytes));
    auto* bytes = static_cast<uint8_t*>(GlobalLock(*handle));
    for (int32_t i = 0; i < gLzwBytes; ++i) {
        // The cast wraps, so byte 256 is 0 again.
        bytes[i] = static_cast<uint8_t>(i);
    }
    GlobalUnlock(*handle);
    *size = gLzwBytes;
    return kResultOk.code();
}

// The 1,500 bytes from the fake become 3,000 hex digits with no break between them. The length
// object must count the digits, not the bytes before encoding. The save also changes its input:
// the bottom-up bitmap becomes top first and the request gains a flag.
TEST(SaveFrame, CompressedBlocksReachTheStreamAndTheBitmapTurnsTopFirst) {
    ScratchFolder folder;
    const std::string path = folder.file("lzw.pdf");
    gLzwBytes = 1500;
    SaveSetup setup(path, 10, 10, 24, -1, 179, 24);
    setup.request().saveMemory = fakeSaveMemory;
    setup.options().flags = kSaveOptionAsciiHex;
    ASSERT_EQ(setup.save(), kResultOk);
    EXPECT_EQ(setup.bitmap().rowOrder, 1);
    EXPECT_NE(setup.request().flags & kSaveFlagNativeBgr, 0);
    const std::string text = readTextFile(path);
    const size_t start = text.find("/LZWDecode ]\n>>\nstream\n");
    ASSERT_NE(start, std::string::npos);
    // The text searched for is 23 characters long, so the data starts right after it.
    const std::string data = text.substr(start + 23, 3000);
    EXPECT_EQ(data.substr(0, 8), "00010203");
    EXPECT_EQ(text.substr(start + 23 + 3000, 18), "\rendstream\nendobj\n");
    EXPECT_NE(text.find("\n3000\nendobj\n"), std::string::npos);
    expectNothingLeft();
}

TEST(SaveFrame, AFileThatWouldPassTheSizeLimitIsRefusedAndRemoved) {
    ScratchFolder folder;
    const std::string path = folder.file("big.pdf");
    // Uncompressed: refused from the image's size before the target exists.
    {
        SaveSetup setup(path, 100, 100, 24, 1, 146, 24);
        setup.options().flags = kSaveOptionAsciiHex;
        SaveLimits limits;
        // The pixels take 100 * 300 = 30,000 bytes, or 60,000 hex digits. The save must be refused
        // at 80,000 all the same, so the early check has to reckon with more than the digits
        // alone.
        limits.maxFileBytes = 80000;
        EXPECT_EQ(saveBitmapPage(&setup.request(), limits), kResultInvalidRequest);
        EXPECT_FALSE(std::filesystem::exists(path));
        limits.maxFileBytes = 200000;
        EXPECT_EQ(saveBitmapPage(&setup.request(), limits), kResultOk);
    }
    // Compressed: refused when the block would pass the limit; no file left.
    gLzwBytes = 100000;
    // The limit is half of the 100,000 bytes the fake returns, and the size is known only after
    // compression. The save is therefore tried twice, over an existing file and with no target,
    // since each case must leave the folder's file as it found it.
    SaveSetup setup(path, 10, 10, 8, 1, 179, 8);
    setup.request().saveMemory = fakeSaveMemory;
    SaveLimits limits;
    limits.maxFileBytes = 50000;
    // Over the file saved above: refused, and that file stays as it was.
    const Bytes before = readFile(path);
    EXPECT_EQ(saveBitmapPage(&setup.request(), limits), kResultInvalidRequest);
    EXPECT_EQ(readFile(path), before);
    std::filesystem::remove(path);
    EXPECT_EQ(saveBitmapPage(&setup.request(), limits), kResultInvalidRequest);
    EXPECT_FALSE(std::filesystem::exists(path));
    expectNothingLeft();
}

} // namespace
