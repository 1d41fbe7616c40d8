// SPDX-License-Identifier: AGPL-3.0-or-later
// The command's side of failed and interrupted updates: pdffilter killed at
// many points of a large append leaves a file that `pdffilter repair` gives
// back byte-identical to before the append, after which an append works;
// repair refuses whatever is not an interrupted update of its own; a file
// size limit (ulimit -f) fails an update or an overwrite with a message and
// the file intact; --insert and --replace refuse a missing file; repair
// refuses a file whose update runs; the private file of a killed new-file
// save is named by repair and removed by the next save.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "platform/win_api.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>
#include <pdffilter/update_lock.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

// An image of width x height at 24 bits with some variety in it.
std::string makeImage(const ScratchFolder& folder, const std::string& name, int32_t width,
                      int32_t height) {
    KernelBitmap bitmap{};
    EXPECT_EQ(kernelBitmapCreate(&bitmap, width, height, 24, 1), kResultOk);
    for (int32_t y = 0; y < height; y += 7) {
        for (int32_t x = 0; x < width; x += 5) {
            kernelBitmapSetPixel(&bitmap, x, y, static_cast<uint32_t>(x * 2654435761u ^ y));
        }
    }
    const std::string path = folder.file(name);
    EXPECT_EQ(kernelImageWrite(path.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    return path;
}

// A started pdffilter; output goes to a file.
class Command {
  public:
    // fileSizeLimit < 0: no limit.
    Command(const std::vector<std::string>& arguments, const std::string& output,
            int64_t fileSizeLimit = -1) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            if (fileSizeLimit >= 0) {
                const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                                   static_cast<rlim_t>(fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv;
            const std::string program = pdffilter();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : arguments) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Command() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            (void)wait();
        }
    }
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    void killNow() { kill(pid_, SIGKILL); }
    // The raw wait status.
    int wait() {
        if (!waited_) {
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            waited_ = true;
        }
        return status_;
    }
    bool running() {
        if (!waited_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            waited_ = true;
        }
        return !waited_;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = 0;
};

// The exit status of a command run to its end (-1 for a signal).
int run(const std::vector<std::string>& arguments, std::string* output = nullptr,
        int64_t fileSizeLimit = -1) {
    ScratchFolder scratch;
    const std::string log = scratch.file("log");
    Command command(arguments, log, fileSizeLimit);
    const int status = command.wait();
    if (output != nullptr) {
        *output = readTextFile(log);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InterruptedUpdates : public ::testing::Test {
  protected:
    // A two-page own file.
    void SetUp() override {
        pdf = folder.file("doc.pdf");
        small = makeImage(folder, "small.png", 40, 30);
        ASSERT_EQ(run({"save", small, small, "-o", pdf}), 0);
    }
    ScratchFolder folder;
    std::string pdf;
    std::string small;
};

TEST_F(InterruptedUpdates, RepairAfterAKillAtManyPointsOfALargeAppend) {
    // Uncompressed and ASCIIHex encoded: 2000 x 2000 pixels make a section
    // of about 24 MB, long enough to be killed in the middle of.
    const std::string large = makeImage(folder, "large.ppm", 2000, 2000);
    const std::vector<std::string> append = {"save",     large,        "-o",         pdf,
                                             "--append", "--asciihex", "--compress", "none"};
    const Bytes before = readFile(pdf);
    const std::string log = folder.file("log");
    using Clock = std::chrono::steady_clock;
    // Starts the append and waits until it has begun writing the section
    // (or has ended); gives the time from the start.
    auto startWriting = [&](Command& command) {
        const auto start = Clock::now();
        while (std::filesystem::file_size(pdf) == before.size() && command.running()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return Clock::now() - start;
    };
    Clock::duration untilWriting;
    Clock::duration writing;
    {
        Command command(append, log);
        untilWriting = startWriting(command);
        const auto start = Clock::now();
        ASSERT_TRUE(WIFEXITED(command.wait()));
        writing = Clock::now() - start;
    }
    const Bytes after = readFile(pdf);
    ASSERT_GT(after.size(), before.size() + 20000000);

    // Every fourth kill at any time of the whole run (before the file is
    // touched, during the writing, after the commit), the others once the
    // section has reached a share of its length, so that they land inside
    // it however fast the machine writes at the moment.
    auto microseconds = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int64_t> anyTime(0, microseconds(untilWriting + writing));
    std::uniform_int_distribution<size_t> sectionShare(1, 90);
    const size_t sectionBytes = after.size() - before.size();
    auto writtenPast = [&](Command& command, size_t bytes) {
        while (std::filesystem::file_size(pdf) < before.size() + bytes && command.running()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    int cutOff = 0;
    constexpr int kKills = 24;
    for (int i = 0; i < kKills; ++i) {
        writeFile(pdf, before);
        {
            Command command(append, log);
            if (i % 4 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(anyTime(random)));
            } else {
                writtenPast(command, sectionBytes * sectionShare(random) / 100);
            }
            command.killNow();
            command.wait();
        }
        const size_t left = std::filesystem::file_size(pdf);
        std::string out;
        ASSERT_EQ(run({"repair", pdf}, &out), 0) << i << ": " << out;
        const Bytes repaired = readFile(pdf);
        // A section written only in part is always cut off (a whole one
        // too, when the kill came before its commit).
        const bool cut = out.find("cut off") != std::string::npos;
        EXPECT_TRUE(cut || left == before.size() || left == after.size()) << left << ": " << out;
        cutOff += cut ? 1 : 0;
        // Killed before the file was touched or after the append was
        // committed: the file as it was, or with the whole append.
        ASSERT_TRUE(repaired == before || repaired == after) << i << ": " << left;
        ASSERT_EQ(run({"save", small, "-o", pdf, "--append"}, &out), 0) << i << ": " << out;
    }
    // Many kills land inside the section's writing.
    RecordProperty("kills_inside_the_section", cutOff);
    EXPECT_GE(cutOff, kKills / 3);
    if (haveProgram("qpdf")) {
        std::string out;
        EXPECT_EQ(runCommand("qpdf --check '" + pdf + "' 2>&1", &out), 0) << out;
    }
}

// repair takes the update lock before it reads the file: during a running
// append it refuses, and the append completes.
TEST_F(InterruptedUpdates, RepairRefusesAFileWhoseUpdateRuns) {
    const std::string large = makeImage(folder, "large.ppm", 2000, 2000);
    const std::vector<std::string> append = {"save",     large,        "-o",         pdf,
                                             "--append", "--asciihex", "--compress", "none"};
    int refusals = 0;
    // The append may end before repair looks: then it is run again.
    for (int attempt = 0; attempt < 5 && refusals == 0; ++attempt) {
        const size_t before = std::filesystem::file_size(pdf);
        Command command(append, folder.file("append.log"));
        while (std::filesystem::file_size(pdf) == before && command.running()) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        std::string out;
        const int repaired = run({"repair", pdf}, &out);
        const int status = command.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readTextFile(folder.file("append.log"));
        if (out.find("is being updated by another program") != std::string::npos) {
            EXPECT_EQ(repaired, 1) << out;
            ++refusals;
        } else {
            EXPECT_NE(out.find("nothing to repair"), std::string::npos) << out;
        }
    }
    EXPECT_EQ(refusals, 1);
    if (haveProgram("qpdf")) {
        std::string out;
        EXPECT_EQ(runCommand("qpdf --check '" + pdf + "' 2>&1", &out), 0) << out;
    }
}

// A new-file save killed while it writes leaves its private file; repair
// names it, and the next save into the folder removes it once it has been
// left for a while, but not one whose writer holds its lock, nor one just
// made.
TEST_F(InterruptedUpdates, AKilledNewFileSavesPrivateFileIsRemovedByTheNextSave) {
    const std::string large = makeImage(folder, "large.ppm", 2000, 2000);
    auto privateFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().rfind(".pdffilter-", 0) == 0) {
                names.push_back(entry.path().string());
            }
        }
        return names;
    };
    {
        Command save(
            {"save", large, "-o", folder.file("new.pdf"), "--asciihex", "--compress", "none"},
            folder.file("save.log"));
        while (save.running() &&
               (privateFiles().empty() || std::filesystem::file_size(privateFiles()[0]) < 1000)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        save.killNow();
        save.wait();
    }
    const std::vector<std::string> left = privateFiles();
    ASSERT_EQ(left.size(), 1u) << "the save ended before it was killed";
    std::string out;
    EXPECT_EQ(run({"repair", pdf}, &out), 0) << out;
    EXPECT_NE(out.find(left[0] + ": left by a save that did not finish"), std::string::npos) << out;

    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    std::filesystem::last_write_time(left[0], longAgo);
    const std::string held = folder.file(".pdffilter-0123456789abcdef.tmp");
    const std::string young = folder.file(".pdffilter-fedcba9876543210.tmp");
    writeFile(held, "written");
    writeFile(young, "written");
    std::filesystem::last_write_time(held, longAgo);
    HANDLE writer = CreateFileA(held.c_str(), kGenericRead | kGenericWrite, 0, nullptr,
                                kOpenExisting, 0, nullptr);
    OVERLAPPED at{};
    at.OffsetHigh = static_cast<DWORD>(kUpdateLockOffsetHigh);
    ASSERT_TRUE(
        LockFileEx(writer, kLockfileExclusiveLock | kLockfileFailImmediately, 0, 1, 0, &at));

    EXPECT_EQ(run({"save", small, "-o", folder.file("other.pdf")}, &out), 0) << out;
    EXPECT_FALSE(std::filesystem::exists(left[0]));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(young));
    CloseHandle(writer);
}

TEST_F(InterruptedUpdates, RepairCutsOnlyItsOwnUnfinishedSections) {
    std::string out;
    EXPECT_EQ(run({"repair", pdf}, &out), 0);
    EXPECT_NE(out.find("nothing to repair"), std::string::npos) << out;
    const Bytes whole = readFile(pdf);
    auto with = [&](Bytes bytes, const std::string& tail) {
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    const Bytes foreignPdf = bytesOf("%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    const Bytes shortened(whole.begin(), whole.end() - 10);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The stamped part must be whole: here its startxref is off by one.
    Bytes badStartxref = whole;
    badStartxref[whole.size() - 8] = badStartxref[whole.size() - 8] == '9' ? '8' : '9';
    const std::string info = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";
    const Case refused[] = {
        {"another program's PDF", foreignPdf},
        {"another program's update", with(whole, "\n4 0 obj\n<< >>\nendobj\n")},
        {"a byte appended", with(whole, "\n")},
        {"an own section not at the stamped end", with(with(whole, "x"), "1 0 obj\r<< \r")},
        {"a section opening after a bad startxref", with(badStartxref, info + "3 0 obj\r")},
        {"an info object followed by something else", with(whole, info + "5 0 obj\r<<\r/Length")},
        {"a file shorter than its stamp", shortened},
        {"a header only", Bytes(whole.begin(), whole.begin() + 40)},
        {"an empty file", Bytes{}},
    };
    for (const Case& c : refused) {
        writeFile(pdf, c.bytes);
        EXPECT_EQ(run({"repair", pdf}, &out), 1) << c.what << ": " << out;
        EXPECT_NE(out.find("pdffilter: "), std::string::npos) << c.what;
        EXPECT_EQ(readFile(pdf), c.bytes) << c.what;
    }
    // Sections cut anywhere in their opening, of every kind, are removed.
    for (const std::string& tail :
         {std::string("1 0 ob"), info, info + "3 0 obj\r<<\r/Type /Pa",
          info + "3 0 obj\r<<\r/Type /Pages\r/Count 3\r/Kids [4 0 R 11 0 R 18 0 R ]\r>>",
          info + "11", info + "11 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 40 30 ]\r"}) {
        writeFile(pdf, with(whole, tail));
        EXPECT_EQ(run({"repair", pdf}, &out), 0) << tail << ": " << out;
        EXPECT_EQ(readFile(pdf), whole) << tail;
    }
    EXPECT_EQ(run({"repair"}), 2);
    EXPECT_EQ(run({"repair", folder.file("missing.pdf")}), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.pdf")));
}

TEST_F(InterruptedUpdates, AFileSizeLimitFailsWithAMessageAndTheFileIntact) {
    const std::string page = makeImage(folder, "page.png", 300, 300);
    const Bytes before = readFile(pdf);
    const auto limit = static_cast<int64_t>(before.size()) + 4096;
    std::string out;
    for (const std::vector<std::string>& update :
         {std::vector<std::string>{"save", page, "-o", pdf, "--append"},
          std::vector<std::string>{"save", page, "-o", pdf, "--insert", "1"},
          std::vector<std::string>{"save", page, "-o", pdf, "--replace", "2"},
          std::vector<std::string>{"save", page, "-o", pdf}}) {
        EXPECT_EQ(run(update, &out, limit), 1) << update.back() << ": " << out;
        EXPECT_NE(out.find("writing the file failed"), std::string::npos) << out;
        EXPECT_EQ(readFile(pdf), before) << update.back();
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              3); // the two images and the PDF: no private file left
    EXPECT_EQ(run({"save", page, "-o", pdf, "--append"}), 0);
}

TEST_F(InterruptedUpdates, InsertAndReplaceRefuseAMissingFile) {
    const std::string missing = folder.file("missing.pdf");
    std::string out;
    for (const char* option : {"--insert", "--replace"}) {
        EXPECT_EQ(run({"save", small, "-o", missing, option, "1"}, &out), 1) << option;
        EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(missing)) << option;
    }
    EXPECT_EQ(run({"save", small, "-o", missing, "--append"}), 0);
    EXPECT_TRUE(std::filesystem::exists(missing));
}

} // namespace
