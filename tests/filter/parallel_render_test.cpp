// SPDX-License-Identifier: AGPL-3.0-or-later
// Eight threads rendering different files at once through the system's
// interpreter give what the same loads give one after the other.
#include "base/result.h"
#include "filter/thread_state.h"
#include "platform/win_api.h"
#include "render/load_paths.h"
#include "render_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace testsupport;
using namespace rendertest;

namespace {

// Renders eight generated pages, PDF and PostScript by turns, first one after the other and then
// each on a thread of its own, and compares the pixels. A Job holds what one load needs, and
// render picks the loader by its format. The serial pass comes first because its images are the
// reference, and each must be non-empty, since two failed loads would otherwise compare equal.
struct Job {
    std::string file;
    int32_t format;
    int32_t bits;
    int32_t dpi;
};

// Pixels of one load, or empty when it failed.
std::vector<uint32_t> render(const Job& job) {
    // The bitmap covers a page of 612 x 792 points. Multiplying before dividing keeps the half
    // inch of the width: 60 dpi gives 510 x 660, where 612 / 72 alone would be cut to 8.
    LoadSetup load(job.file, job.format, job.bits, 612 * job.dpi / 72, 792 * job.dpi / 72, job.dpi);
    load.request()->options.renderFlags = kRenderFlagNoCieColor;
    const Result result =
        job.format == kFormatPdf ? loadPdfPage(load.request()) : loadPostScriptPage(load.request());
    releaseThread();
    return result == 1 ? imageOf(load.bitmap()).pixels : std::vector<uint32_t>{};
}

TEST(ParallelRendering, EightThreadsGiveTheSerialResults) {
    if (!haveProgram("gs")) {
        GTEST_SKIP() << "gs is not installed";
    }
    SetDllDirectoryA(nullptr);
    ScratchFolder scratch;
    std::vector<Job> jobs;
    for (int i = 0; i < 8; ++i) {
        // Colour, rectangle width, text and resolution all depend on i, so pixels that strayed
        // from one load into another would show. File 3 has red 0.375, blue 0.625 and a width of
        // 220.
        const std::string colour = std::to_string(i / 8.0) + " 0.3 " + std::to_string(1 - i / 8.0);
        const std::string text = "(File " + std::to_string(i) + ")";
        if (i % 2 == 0) {
            const std::string pdf = scratch.file("page" + std::to_string(i) + ".pdf");
            writeFile(pdf, makePdf({PdfPage{"0 0 612 792", "", 0,
                                            colour + " rg 50 50 " + std::to_string(100 + 40 * i) +
                                                " 300 re f BT /F1 40 Tf 0 0 0 rg 72 600 Td " +
                                                text + " Tj ET"}}));
            jobs.push_back({pdf, kFormatPdf, i % 4 == 0 ? 24 : 8, 60 + 10 * i});
        } else {
            const std::string ps = scratch.file("page" + std::to_string(i) + ".ps");
            writeFile(ps, "%!PS\n" + colour + " setrgbcolor 50 50 " + std::to_string(100 + 40 * i) +
                              " 300 rectfill /Helvetica findfont 40 scalefont setfont 0 setgray 72 "
                              "600 moveto " +
                              text + " show showpage\n");
            jobs.push_back({ps, kFormatPostScript, i % 4 == 1 ? 1 : 32, 60 + 10 * i});
        }
    }
    std::vector<std::vector<uint32_t>> serial;
    for (const Job& job : jobs) {
        serial.push_back(render(job));
        ASSERT_FALSE(serial.back().empty()) << job.file;
    }
    // Sized before any thread starts: each thread assigns only its own element, and the vector
    // must not grow meanwhile.
    std::vector<std::vector<uint32_t>> parallel(jobs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i) {
        // i is captured by value because the loop changes it while earlier threads may still be
        // running.
        threads.emplace_back([&, i] { parallel[i] = render(jobs[i]); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_TRUE(parallel[i] == serial[i]) << jobs[i].file;
    }
}

} // namespace
