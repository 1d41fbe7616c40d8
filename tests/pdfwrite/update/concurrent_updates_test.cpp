// SPDX-License-Identifier: AGPL-3.0-or-later
// Updates of one file from several threads and several processes at once:
// each holds the file's update lock, so every update that reports success
// is in the file, qpdf finds its structure sound and the page count is what
// the successes make it. An update that finds the lock held past its wait
// fails with the busy code and leaves the file as it was.
#include "base/result.h"
#include "platform/win_api.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/pdffilter.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

int32_t appendPage(const std::string& path) {
    SaveSetup setup(path, 16, 8, 1, 1, kSaveFormatUncompressed, 1);
    setup.options().pageNumber = kPageAppend;
    return setup.save();
}

int32_t deletePage(const std::string& path, int32_t page) {
    DeleteRequest request{path.c_str(), page};
    return fltDeletePage(&request);
}

// qpdf's structure check passes and pdfinfo counts pages.
void expectSoundFileOf(const std::string& path, long pages) {
    std::string out;
    EXPECT_EQ(runCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
    ASSERT_EQ(runCommand("pdfinfo '" + path + "' 2>&1", &out), 0) << out;
    const size_t label = out.find("Pages:");
    ASSERT_NE(label, std::string::npos) << out;
    EXPECT_EQ(std::strtol(out.c_str() + label + 6, nullptr, 10), pages) << out;
}

class ConcurrentUpdates : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("qpdf") || !haveProgram("pdfinfo")) {
            GTEST_SKIP() << "qpdf and pdfinfo are needed";
        }
        pdf_ = folder_.file("shared.pdf");
        SaveSetup first(pdf_, 16, 8, 1, 1, kSaveFormatUncompressed, 1);
        ASSERT_EQ(first.save(), 1);
    }
    ScratchFolder folder_;
    std::string pdf_;
};

TEST_F(ConcurrentUpdates, EightThreadsAppendingAndDeleting) {
    struct Case {
        const char* name;
        int appenders, appends, deleters, deletes;
    };
    for (const Case& c :
         {Case{"appends", 8, 200, 0, 0}, Case{"appends and deletes", 4, 100, 4, 40}}) {
        SCOPED_TRACE(c.name);
        SaveSetup fresh(pdf_, 16, 8, 1, 1, kSaveFormatUncompressed, 1);
        ASSERT_EQ(fresh.save(), 1);
        std::atomic<long> appended{0}, deleted{0}, failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < c.appenders + c.deleters; ++t) {
            const bool appender = t < c.appenders;
            threads.emplace_back([&, appender] {
                for (int k = 0; k < (appender ? c.appends : c.deletes); ++k) {
                    // Page 2 of a one-page file is out of range: the last page
                    // goes, which is the only one, and that is refused.
                    const int32_t result = appender ? appendPage(pdf_) : deletePage(pdf_, 2);
                    (result == 1 ? (appender ? appended : deleted) : failed)++;
                    if (result != 1 && !(result == kResultInvalidRequest.code() && !appender)) {
                        ADD_FAILURE() << (appender ? "append" : "delete") << " gave " << result;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(appended.load(), long{c.appenders} * c.appends);
        expectSoundFileOf(pdf_, 1 + appended.load() - deleted.load());
    }
}

TEST_F(ConcurrentUpdates, FourProcessesAppending) {
    constexpr int kProcesses = 4;
    constexpr int kAppends = 50;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            int successes = 0;
            for (int k = 0; k < kAppends; ++k) {
                successes += appendPage(pdf_) == 1;
            }
            std::_Exit(successes);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    long successes = 0;
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        successes += WEXITSTATUS(status);
    }
    EXPECT_EQ(successes, kProcesses * kAppends);
    expectSoundFileOf(pdf_, 1 + successes);
}

// Another program's update holds the lock: appends and deletions wait for
// the thread's update wait, then give the busy code with the file as it
// was; once the lock is free they work.
TEST_F(ConcurrentUpdates, AHeldLockFailsAfterTheWait) {
    HANDLE other = CreateFileA(pdf_.c_str(), kGenericRead | kGenericWrite, 0, nullptr,
                               kOpenExisting, 0, nullptr);
    ASSERT_NE(other, kInvalidHandleValue);
    OVERLAPPED at{};
    at.OffsetHigh = static_cast<DWORD>(kUpdateLockOffsetHigh);
    ASSERT_TRUE(LockFileEx(other, kLockfileExclusiveLock | kLockfileFailImmediately, 0, 1, 0, &at));
    ASSERT_EQ(fltSetUpdateWait(300), 1);
    const Bytes before = readFile(pdf_);
    for (const bool append : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(append ? appendPage(pdf_) : deletePage(pdf_, 1), kResultTargetBusy.code());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 0.3);
        EXPECT_LT(seconds, 0.3 + 2.0);
    }
    EXPECT_EQ(readFile(pdf_), before);
    EXPECT_STREQ(pdffilterResultText(kResultTargetBusy.code()),
                 "the file is being updated by another program");
    CloseHandle(other);
    EXPECT_EQ(appendPage(pdf_), 1);
    ASSERT_EQ(fltSetUpdateWait(kUpdateWaitDefaultMilliseconds), 1);
    expectSoundFileOf(pdf_, 2);
}

} // namespace
