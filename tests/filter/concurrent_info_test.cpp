// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo from 16 threads at once on different files gives the results of
// the same calls made one after another (run under ThreadSanitizer in the
// x86-64 tree built with PDFFILTER_TSAN).
#include "info_request.h"
#include "pdf_fixture.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Makes the same fltInfo calls one by one and then in parallel, and compares the answers. Four
// passes each add four calls: a plain PDF, an encrypted PDF with its user password, the same file
// with a wrong one, and an EPS or PostScript file. The serial answers serve as the reference for
// three rounds with one thread per call; files, arguments and reference stay unchanged while the
// threads run.
TEST(ConcurrentInfo, SixteenThreadsGiveTheSerialResults) {
    testsupport::ScratchFolder folder;
    std::vector<std::pair<std::string, InfoArguments>> calls;
    const std::string padding(80, '%');
    for (int i = 0; i < 4; ++i) {
        fixture::PdfLayout spec;
        // File i gets i + 1 pages with heights one apart, and its last page is requested: for i =
        // 2 the heights are 200, 201 and 202 and page 3 is asked for, so a mixed-up page shows in
        // the size.
        for (int p = 0; p <= i; ++p) {
            spec.pages.push_back(
                {"[0 0 " + std::to_string(100 + 10 * i) + " " + std::to_string(200 + p) + "]", "",
                 i % 2 == 0 ? "90" : ""});
        }
        const std::string pdf = folder.file("f" + std::to_string(i) + ".pdf");
        testsupport::writeFile(pdf, fixture::buildPdf(spec));
        InfoArguments a;
        a.page = i + 1;
        calls.push_back({pdf, a});

        fixture::PdfLayout encrypted = spec;
        encrypted.encrypted = true;
        encrypted.encryption = {i % 2 == 0 ? 2 : 3, -4, "user" + std::to_string(i), "owner"};
        const std::string enc = folder.file("e" + std::to_string(i) + ".pdf");
        testsupport::writeFile(enc, fixture::buildPdf(encrypted));
        InfoArguments withPassword;
        withPassword.password = "user" + std::to_string(i);
        calls.push_back({enc, withPassword});
        InfoArguments wrong;
        wrong.password = "user";
        calls.push_back({enc, wrong});

        // EPS with a bounding box, or PostScript with declared pages.
        const bool eps = i % 2 == 0;
        const std::string ps = folder.file("p" + std::to_string(i) + (eps ? ".eps" : ".ps"));
        testsupport::writeFile(
            ps,
            (eps ? "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + std::to_string(50 + i) + " 60\n"
                 : "%!PS-Adobe-3.0\n%%Pages: " + std::to_string(i + 1) + "\n") +
                "%%EndComments\n" + padding + "\n");
        calls.push_back({ps, InfoArguments{}});
    }
    ASSERT_EQ(calls.size(), 16u);

    std::vector<InfoCall> serial;
    for (const auto& [path, arguments] : calls) {
        serial.push_back(callInfo(path, arguments));
    }
    for (int round = 0; round < 3; ++round) {
        // Sized before the threads start, so each thread writes its own element, the vector does
        // not move and no lock is needed.
        std::vector<InfoCall> parallel(calls.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < calls.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference and outlives the threads, which are joined below.
            threads.emplace_back(
                [&, i] { parallel[i] = callInfo(calls[i].first, calls[i].second); });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(calls[i].first);
            EXPECT_EQ(parallel[i].result, serial[i].result);
            EXPECT_EQ(std::memcmp(&parallel[i].info, &serial[i].info, sizeof(FileInfo)), 0);
        }
    }
    // Equal failures would pass the comparison too, so the first pass is pinned: plain file, right
    // password, wrong password, in the order they were added.
    EXPECT_EQ(serial[0].result, 1);
    EXPECT_EQ(serial[1].result, 1);
    EXPECT_EQ(serial[2].result, -722);
}

} // namespace
