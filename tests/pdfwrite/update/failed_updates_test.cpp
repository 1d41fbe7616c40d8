// SPDX-License-Identifier: AGPL-3.0-or-later
// Updates that fail never damage the file: append, insert, replace and
// delete stopped at any write or flush (the kernel stand-in's fault
// injection), also where the kernel offers no flush or length service and
// the platform's file calls do both, and on a full file system (a small tmpfs, as root), leave the
// file byte-identical to before, and the same update goes through once the
// writes do. A new file over an existing one on a full file system fails
// with the old file intact.
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/file_durability.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// A page big enough that its section cannot hide in a file system's last
// partial block (200 x 200 pixels at 1 bit: 5,000 bytes of image).
constexpr int32_t kPageSide = 200;

int32_t savePage(const std::string& path, int32_t page, int32_t optionFlags,
                 const char* owner = "") {
    SaveSetup setup(path, kPageSide, kPageSide, 1, 1, 146, 1);
    setup.options().pageNumber = page;
    setup.options().flags = optionFlags;
    setup.setPasswords("", owner);
    return setup.save();
}

int32_t deleteFrom(const std::string& path, int32_t page) {
    DeleteRequest request{path.c_str(), page};
    return fltDeletePage(&request);
}

struct Update {
    const char* name;
    std::function<int32_t(const std::string&)> run;
};

const Update kUpdates[] = {
    {"append", [](const std::string& p) { return savePage(p, kPageAppend, 0); }},
    {"insert", [](const std::string& p) { return savePage(p, 1, kSaveOptionInsert); }},
    {"replace", [](const std::string& p) { return savePage(p, 2, kSaveOptionReplace); }},
    {"delete", [](const std::string& p) { return deleteFrom(p, 2); }},
};

// A three-page file, unencrypted or with passwords.
void makeThreePages(const std::string& path, bool encrypted) {
    SaveSetup first(path, kPageSide, kPageSide, 1, 1, 146, 1);
    first.options().pageNumber = 1;
    if (encrypted) {
        first.setPasswords("user", "owner");
    }
    ASSERT_EQ(first.save(), kResultOk);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(savePage(path, kPageAppend, 0, encrypted ? "owner" : ""), kResultOk);
    }
}

// Encrypted or not; the kernel's flush and length services, or none.
class FailedUpdates : public ::testing::TestWithParam<std::tuple<bool, bool>> {
  protected:
    void SetUp() override {
        // Without the kernel's services any flush of the kernel's fails
        // the update: none may be called.
        if (withoutKernelServices()) {
            setKernelFileServicesOff(true);
            kernelFaultFlushesAfter(0);
        }
    }
    void TearDown() override {
        setKernelFileServicesOff(false);
        kernelFaultWritesAfter(-1);
        kernelFaultFlushesAfter(-1);
        kernelFaultAllocationsAfter(-1);
        EXPECT_EQ(kernelOpenHandles(), 0);
        EXPECT_EQ(kernelLiveBlocks(), 0);
    }
    static bool withoutKernelServices() { return std::get<1>(GetParam()); }
    ScratchFolder folder;
};

TEST_P(FailedUpdates, AStopAtAnyWriteOrFlushLeavesTheFileAsItWas) {
    const bool encrypted = std::get<0>(GetParam());
    const std::string path = folder.file("three.pdf");
    makeThreePages(path, encrypted);
    const Bytes before = readFile(path);
    for (const Update& update : kUpdates) {
        auto run = [&] {
            if (!encrypted || std::string(update.name) == "delete") {
                return update.run(path);
            }
            const int32_t page = std::string(update.name) == "append"   ? kPageAppend
                                 : std::string(update.name) == "insert" ? 1
                                                                        : 2;
            const int32_t flags = std::string(update.name) == "insert"    ? kSaveOptionInsert
                                  : std::string(update.name) == "replace" ? kSaveOptionReplace
                                                                          : 0;
            return savePage(path, page, flags, "owner");
        };
        // The section's length: what the update adds when it goes through.
        ASSERT_EQ(run(), kResultOk) << update.name;
        const Bytes done = readFile(path);
        const size_t section = done.size() - before.size();
        writeFile(path, before);
        // Every byte of its first and last 48, every 97th between:
        // the writes stop there, and the file is as it was.
        for (size_t after = 0; after < section;
             after += after < 48 || after + 48 > section ? 1 : 97) {
            kernelFaultWritesAfter(static_cast<int64_t>(after));
            const int32_t result = run();
            kernelFaultWritesAfter(-1);
            EXPECT_EQ(result, kResultWriteFailed) << update.name << " " << after;
            ASSERT_EQ(readFile(path), before) << update.name << " " << after;
        }
        // The flush before the header fields and the one after them.
        for (const int64_t flushes : {0, 1}) {
            if (withoutKernelServices()) {
                break;
            }
            kernelFaultFlushesAfter(flushes);
            const int32_t result = run();
            kernelFaultFlushesAfter(-1);
            EXPECT_EQ(result, kResultWriteFailed) << update.name << " " << flushes;
            ASSERT_EQ(readFile(path), before) << update.name << " " << flushes;
        }
        // And the update goes through afterwards, byte for byte as the
        // first time.
        ASSERT_EQ(run(), kResultOk) << update.name;
        EXPECT_EQ(readFile(path), done) << update.name;
        writeFile(path, before);
    }
}

// Memory running out at any allocation of an update, while the target's
// page tree is read among them, fails it with kResultNoMemory and leaves
// the file as it was. The file has more pages than the page list's first
// block holds, so that the list grows while it is read.
TEST_P(FailedUpdates, RunningOutOfMemoryGivesNoMemory) {
    const bool encrypted = std::get<0>(GetParam());
    const std::string path = folder.file("many.pdf");
    makeThreePages(path, encrypted);
    const char* owner = encrypted ? "owner" : "";
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(savePage(path, kPageAppend, 0, owner), kResultOk);
    }
    const Bytes before = readFile(path);
    struct Step {
        const char* name;
        int32_t page;
        int32_t optionFlags;
    };
    for (const Step& step : {Step{"append", kPageAppend, 0}, Step{"insert", 1, kSaveOptionInsert},
                             Step{"replace", 2, kSaveOptionReplace}, Step{"delete", 2, 0}}) {
        const bool deletion = std::string(step.name) == "delete";
        int32_t result = kResultNoMemory.code();
        for (int64_t after = 0; result != kResultOk && after < 400; ++after) {
            SaveSetup setup(path, kPageSide, kPageSide, 1, 1, 146, 1);
            setup.options().pageNumber = step.page;
            setup.options().flags = step.optionFlags;
            setup.setPasswords("", owner);
            DeleteRequest request{path.c_str(), step.page};
            kernelFaultAllocationsAfter(after);
            result = deletion ? fltDeletePage(&request) : setup.save();
            kernelFaultAllocationsAfter(-1);
            if (result != kResultOk) {
                EXPECT_EQ(result, kResultNoMemory.code()) << step.name << " " << after;
                ASSERT_EQ(readFile(path), before) << step.name << " " << after;
            }
        }
        EXPECT_EQ(result, kResultOk) << step.name;
        writeFile(path, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Encryption, FailedUpdates,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Encrypted" : "Plain") +
                                    (std::get<1>(info.param) ? "WithoutKernelServices" : "");
                         });

// A tmpfs of its own, mounted on a scratch folder for the test's life.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::string& at) : at_(at) {
        mounted_ = mount("pdffilter-test", at.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            umount(at_.c_str());
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::string at_;
    bool mounted_ = false;
};

// Writes name until the file system is full.
void fill(const std::string& name) {
    std::ofstream out(name, std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 100000 && out.write(block.data(), block.size()) && out.flush(); ++i) {
    }
    const std::string byte(1, 'x');
    while (out.write(byte.data(), 1) && out.flush()) {
    }
}

// The block size of tmpfs and the room a deletion's section needs at least.
constexpr size_t kBlock = 4096;
constexpr size_t kDeletionSection = 200;

// Appends a one-row page whose width makes the file end fewer than
// kDeletionSection bytes before a block boundary.
void endNearABlockBoundary(const std::string& path) {
    const Bytes base = readFile(path);
    auto appendRow = [&](int32_t rowBytes) {
        writeFile(path, base);
        SaveSetup setup(path, rowBytes * 8, 1, 1, 1, 146, 1);
        setup.options().pageNumber = kPageAppend;
        EXPECT_EQ(setup.save(), kResultOk);
        return readFile(path).size() % kBlock;
    };
    const size_t wanted = kBlock - kDeletionSection / 2;
    int32_t rowBytes = 1;
    for (int tries = 0; tries < 4; ++tries) {
        const size_t end = appendRow(rowBytes);
        if (end > kBlock - kDeletionSection) {
            return;
        }
        rowBytes += static_cast<int32_t>((wanted + kBlock - end) % kBlock);
    }
    ADD_FAILURE() << "no page ends the file near a block boundary";
}

TEST(FullFileSystem, UpdatesAndOverwritesFailWithTheFileIntact) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    ScratchFolder scratch;
    const std::string mountPoint = scratch.file("fs");
    std::filesystem::create_directory(mountPoint);
    SmallFileSystem fs(mountPoint);
    if (!fs.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const std::string path = mountPoint + "/three.pdf";
    const std::string filler = mountPoint + "/filler";
    makeThreePages(path, false);
    const Bytes before = readFile(path);
    for (const Update& update : kUpdates) {
        // A deletion's section is small enough to fit in the file's last
        // partial block: a page is added first that ends the file close
        // to a block boundary.
        const bool smallSection = std::string(update.name) == "delete";
        if (smallSection) {
            endNearABlockBoundary(path);
        }
        const Bytes found = readFile(path);
        fill(filler);
        EXPECT_EQ(update.run(path), kResultWriteFailed) << update.name;
        ASSERT_EQ(readFile(path), found) << update.name;
        std::filesystem::remove(filler);
        ASSERT_EQ(update.run(path), kResultOk) << update.name;
        writeFile(path, before);
    }
    // A new file over the old one: the old one stays, and nothing else.
    fill(filler);
    EXPECT_EQ(savePage(path, 1, 0), kResultWriteFailed);
    EXPECT_EQ(readFile(path), before);
    std::filesystem::remove(filler);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mountPoint)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(savePage(path, 1, 0), kResultOk);
    EXPECT_EQ(kernelOpenHandles(), 0);
}

} // namespace
