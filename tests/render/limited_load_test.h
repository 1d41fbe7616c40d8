// SPDX-License-Identifier: AGPL-3.0-or-later
// The base of the tests of the load limits: the thread's limits are set
// through fltSetLoadLimits and restored after each test, and a plain page
// (blue all over) shows that the thread still renders after a stop.
#pragma once

#include "render_fixture.h"
#include "support/test_support.h"
#include "system_interpreter_test.h"
#include <pdffilter/kernel.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace rendertest {

// The interpreter's cap in the tests: far below what the hostile programs
// would take, far above what a page needs.
inline constexpr uint32_t kCapKilobytes = 256 * 1024;

inline long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string lastMessage() {
    char text[512];
    return fltLastMessage(text, sizeof text) > 0 ? std::string(text) : std::string();
}

// A range's page callback that takes every page.
inline int32_t acceptPage(LoadRangeRequest*, int32_t, int32_t, KernelBitmap**) {
    return 1;
}

class LimitedLoadTest : public SystemInterpreterTest {
  protected:
    void SetUp() override {
        SystemInterpreterTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        plain_ = scratch_.file("plain.ps");
        testsupport::writeFile(plain_, "%!PS\n0 0 1 setrgbcolor 0 0 612 792 rectfill showpage\n");
    }
    void TearDown() override {
        (void)fltSetLoadLimits(nullptr);
        SystemInterpreterTest::TearDown();
    }

    void setLimits(uint32_t deadlineMilliseconds, uint32_t memoryKilobytes) {
        const LoadLimits limits{sizeof(LoadLimits), deadlineMilliseconds, memoryKilobytes};
        ASSERT_EQ(fltSetLoadLimits(&limits), 1);
    }

    // A page renders on this thread under its current limits: blue all over.
    void expectPlainPageRenders() {
        LoadSetup load(plain_, kFormatPostScript, 24, 61, 79, 7);
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(fltLoad(load.request()), 1) << lastMessage();
        EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 30, 40), 0x0000FFu);
    }

    testsupport::ScratchFolder scratch_;
    std::string plain_;
};

} // namespace rendertest
