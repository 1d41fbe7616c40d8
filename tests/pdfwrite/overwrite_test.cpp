// SPDX-License-Identifier: AGPL-3.0-or-later
// A new file saved over an existing one keeps what the user set on it: its
// mode (whatever the umask), its owner where the process may set it, its
// other names (hard links: written in place), and a writable file in a
// read-only folder is written in place instead of refused. A failure in
// place puts the old bytes back. Run as an unprivileged user (root may
// write anything, which would hide the folder and file permissions).
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/records.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

int32_t saveNewFile(const std::string& path, int32_t side = 16) {
    SaveSetup setup(path, side, side, 1, 1, 146, 1);
    setup.options().pageNumber = 1;
    return setup.save();
}

mode_t modeOf(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? facts.st_mode & 07777 : 0;
}

std::string octal(mode_t mode) {
    std::ostringstream out;
    out << std::oct << mode;
    return out.str();
}

const Bytes kOldBytes = bytesOf("old content of the target, not a PDF\n");

bool isNewPdf(const std::string& path) {
    const Bytes bytes = readFile(path);
    return bytes.size() > 23 && std::string(bytes.begin(), bytes.begin() + 8) == "%PDF-1.2";
}

class Overwrite : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder_.path().c_str(), kNobody, kNobody), 0);
        }
    }
    ScratchFolder folder_;
};

TEST_F(Overwrite, TheNewFileKeepsTheTargetsModeWhateverTheUmask) {
    struct Case {
        mode_t targetMode; // 0: no target
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0600, 077, 0600},
        {0640, 077, 0640}, {0644, 077, 0644}, {0, 022, 0644},    {0, 077, 0600},
    };
    const std::string root = folder_.path().string();
    const std::string report = reportAsUnprivileged([&] {
        std::string out;
        int index = 0;
        for (const Case& c : cases) {
            const std::string path = root + "/target" + std::to_string(index++) + ".pdf";
            if (c.targetMode != 0) {
                writeFile(path, kOldBytes);
                chmod(path.c_str(), c.targetMode);
            }
            umask(c.umask);
            const int32_t result = saveNewFile(path);
            out += octal(c.targetMode) + "/" + octal(c.umask) + ": " + std::to_string(result) +
                   " " + octal(modeOf(path)) + (isNewPdf(path) ? " new" : " old") + "\n";
        }
        return out;
    });
    std::string expected;
    for (const Case& c : cases) {
        expected +=
            octal(c.targetMode) + "/" + octal(c.umask) + ": 1 " + octal(c.expected) + " new\n";
    }
    EXPECT_EQ(report, expected);
}

TEST_F(Overwrite, LinksReadOnlyFoldersAndReadOnlyFiles) {
    const std::string root = folder_.path().string();
    const std::string report = reportAsUnprivileged([&] {
        std::string out;
        umask(022);
        // A hard link: both names lead to the new file.
        const std::string linked = root + "/linked.pdf";
        const std::string other = root + "/other-name.pdf";
        writeFile(linked, kOldBytes);
        chmod(linked.c_str(), 0640);
        link(linked.c_str(), other.c_str());
        const int32_t linkedResult = saveNewFile(linked);
        out += "hard link: " + std::to_string(linkedResult) + " " +
               std::to_string(fs::hard_link_count(linked)) + " " +
               (readFile(linked) == readFile(other) && isNewPdf(other) ? "shared" : "split") + " " +
               octal(modeOf(linked)) + "\n";
        // A symbolic link stays a link to the new file.
        const std::string symbolic = root + "/symbolic.pdf";
        const std::string pointed = root + "/pointed.pdf";
        writeFile(pointed, kOldBytes);
        fs::create_symlink("pointed.pdf", symbolic);
        const int32_t symbolicResult = saveNewFile(symbolic);
        out += "symbolic link: " + std::to_string(symbolicResult) + " " +
               (fs::is_symlink(symbolic) && isNewPdf(pointed) ? "kept" : "replaced") + "\n";
        // A writable file in a folder nobody may write: in place.
        const std::string closed = root + "/closed";
        fs::create_directory(closed);
        const std::string inClosed = closed + "/file.pdf";
        writeFile(inClosed, Bytes(100000, 'x')); // longer than the new file
        chmod(closed.c_str(), 0555);
        const int32_t closedResult = saveNewFile(inClosed);
        out += "read-only folder: " + std::to_string(closedResult) + " " +
               (isNewPdf(inClosed) ? "new" : "old") + " " +
               std::to_string(fs::file_size(inClosed) < 100000) + "\n";
        // A read-only file in a writable folder stays refused.
        const std::string readOnly = root + "/read-only.pdf";
        writeFile(readOnly, kOldBytes);
        chmod(readOnly.c_str(), 0444);
        const int32_t readOnlyResult = saveNewFile(readOnly);
        out += "read-only file: " + std::to_string(readOnlyResult) + " " +
               (readFile(readOnly) == kOldBytes ? "old" : "changed") + "\n";
        // Written in place and stopped at a write: the old bytes come back.
        writeFile(linked, kOldBytes);
        kernelFaultWritesAfter(100);
        const int32_t stopped = saveNewFile(linked);
        kernelFaultWritesAfter(-1);
        out += "stopped in place: " + std::to_string(stopped) + " " +
               (readFile(other) == kOldBytes ? "old" : "changed") + "\n";
        chmod(closed.c_str(), 0755);
        return out;
    });
    EXPECT_EQ(report, "hard link: 1 2 shared 640\n"
                      "symbolic link: 1 kept\n"
                      "read-only folder: 1 new 1\n"
                      "read-only file: -14 old\n"
                      "stopped in place: -5 old\n");
}

TEST_F(Overwrite, RootKeepsTheTargetsOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const std::string path = folder_.file("owned.pdf");
    writeFile(path, kOldBytes);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(saveNewFile(path), kResultOk);
    struct stat facts {};
    ASSERT_EQ(stat(path.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_uid, kNobody);
    EXPECT_EQ(facts.st_gid, kNobody);
    EXPECT_EQ(facts.st_mode & 07777, 0640u);
    EXPECT_TRUE(isNewPdf(path));
}

} // namespace
