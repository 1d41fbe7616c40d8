// SPDX-License-Identifier: AGPL-3.0-or-later
// The load limits against the system's interpreter: a program that would
// take all the host's memory fails at the cap, promptly and with the host's
// memory under the cap plus a margin; a range passes its deadline between
// pages, and a cancel from another thread stops one; and after each the
// thread's next load renders its page.
#include "base/result.h"
#include "limited_load_test.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace rendertest;

namespace {

// What the host's own heap and the sanitizers' bookkeeping add to the
// interpreter's capped memory.
constexpr long kMarginKilobytes = 256 * 1024;

using LoadLimitsTest = LimitedLoadTest;

LoadRangeRequest rangeOf(LoadRequest* load, int32_t first, int32_t last, RangePageCallback pageDone,
                         void* pageDoneData) {
    LoadRangeRequest range{};
    range.size = sizeof range;
    range.load = load;
    range.firstPage = first;
    range.lastPage = last;
    range.pageDone = pageDone;
    range.pageDoneData = pageDoneData;
    return range;
}

// Through fltLoad and fltLoadRange alike, in the host (no deadline) and in
// a worker process (a deadline far enough off for the cap to come first).
TEST_F(LoadLimitsTest, AllocationLoopFailsAtTheCap) {
    const std::string hostile = scratch_.file("allocate.ps");
    writeFile(hostile, postScriptPage("/a [] def { /a [ a 100000 array ] def } loop"));
    expectPlainPageRenders(); // the interpreter's own footprint is in the baseline
    for (const uint32_t deadline : {0u, 60000u})
        for (const bool range : {false, true}) {
            SCOPED_TRACE(std::string(range ? "fltLoadRange" : "fltLoad") +
                         (deadline != 0 ? " in a worker" : " in the host"));
            setLimits(deadline, kCapKilobytes);
            const long before = peakKilobytes();
            const auto start = std::chrono::steady_clock::now();
            LoadSetup load(hostile, kFormatPostScript, 24, 61, 79, 7);
            int32_t result = 0;
            if (range) {
                LoadRangeRequest request = rangeOf(load.request(), 1, 1, acceptPage, nullptr);
                result = fltLoadRange(&request);
            } else {
                result = fltLoad(load.request());
            }
            EXPECT_EQ(result, kResultDamaged.code());
            EXPECT_NE(lastMessage().find("VMerror"), std::string::npos) << lastMessage();
            // Generous: the sanitizers and a loaded machine slow the interpreter.
            EXPECT_LT(secondsSince(start), 2.0 + 4.0);
            EXPECT_LT(peakKilobytes() - before, long{kCapKilobytes} + kMarginKilobytes)
                << "grew from " << before << " KB to " << peakKilobytes() << " KB";
            expectPlainPageRenders();
        }
}

// A range stops at the first page boundary past its deadline: the pages
// before it are the host's, the rest never reach the row callback.
TEST_F(LoadLimitsTest, RangeStopsBetweenPagesAtItsDeadline) {
    const std::string pages = scratch_.file("pages.ps");
    writeFile(pages, "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n"
                     "%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n%%Page: 3 3\nshowpage\n"
                     "%%EOF\n");
    setLimits(500, 0);
    LoadSetup load(pages, kFormatPostScript, 24, 61, 79, 7);
    load.info()->totalPages = 3;
    std::vector<int32_t> delivered;
    LoadRangeRequest request = rangeOf(
        load.request(), 1, 3,
        [](LoadRangeRequest* r, int32_t page, int32_t, KernelBitmap**) {
            static_cast<std::vector<int32_t>*>(r->pageDoneData)->push_back(page);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            return int32_t{1};
        },
        &delivered);
    EXPECT_EQ(fltLoadRange(&request), kResultLoadStopped.code());
    EXPECT_EQ(delivered, std::vector<int32_t>{1});
    EXPECT_EQ(lastMessage().rfind("the load was stopped after 0.5 s", 0), 0u) << lastMessage();
    expectPlainPageRenders();
}

// A cancel from another thread, through the entry points: the range stops
// at the next page boundary with the cancel's words, and the token's load
// is over once fltLoadRange has returned.
TEST_F(LoadLimitsTest, ACancelFromAnotherThreadStopsARange) {
    const std::string pages = scratch_.file("pages.ps");
    writeFile(pages, "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n"
                     "%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n%%Page: 3 3\nshowpage\n"
                     "%%EOF\n");
    struct Canceller {
        uint32_t token;
        std::vector<int32_t> delivered;
        int32_t cancelled = -1;
    } canceller{fltLoadCancelToken(), {}};
    ASSERT_NE(canceller.token, 0u);
    LoadSetup load(pages, kFormatPostScript, 24, 61, 79, 7);
    load.info()->totalPages = 3;
    LoadRangeRequest request = rangeOf(
        load.request(), 1, 3,
        [](LoadRangeRequest* r, int32_t page, int32_t, KernelBitmap**) {
            auto* c = static_cast<Canceller*>(r->pageDoneData);
            c->delivered.push_back(page);
            std::thread other([c] { c->cancelled = fltCancelLoad(c->token); });
            other.join();
            return int32_t{1};
        },
        &canceller);
    EXPECT_EQ(fltLoadRange(&request), kResultLoadStopped.code());
    EXPECT_EQ(canceller.cancelled, 1);
    EXPECT_EQ(canceller.delivered, std::vector<int32_t>{1});
    EXPECT_EQ(lastMessage().rfind("the load was cancelled", 0), 0u) << lastMessage();
    EXPECT_EQ(fltCancelLoad(canceller.token), 0);
    expectPlainPageRenders();
}

} // namespace
