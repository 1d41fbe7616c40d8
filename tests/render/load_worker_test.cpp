// SPDX-License-Identifier: AGPL-3.0-or-later
// Loads under a deadline run their interpreter in a worker process, which
// the deadline or a cancel ends in the middle of a page: programs the
// interpreter never leaves end on time through fltLoad and fltLoadRange,
// with no process, descriptor or temporary file left behind, and the
// thread's next load renders. A page rendered that way reaches the host
// exactly as the same load inside the host does.
#include "base/result.h"
#include "limited_load_test.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using namespace rendertest;

namespace {

// The deadline plus what ending the worker may take on a loaded machine
// under the sanitizers.
constexpr double kStopSlackSeconds = 1.5;

// Names come in the order readdir gives them, unsorted. A folder that cannot be opened gives an
// empty list, which a caller cannot tell from an empty folder.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()); listing != nullptr) {
        while (const dirent* entry = readdir(listing)) {
            // The folder's own two entries are dropped so that an empty folder compares equal to
            // an empty list in expectNothingLeft.
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        // The listing holds a descriptor of its own; left open, it would raise every later count
        // from openDescriptors by one.
        closedir(listing);
    }
    return names;
}

// The count includes the descriptor that entriesOf holds while it lists the folder. That extra one
// is in each count alike, so two counts can be compared, but a single count is one too high.
int openDescriptors() {
    return static_cast<int>(entriesOf("/proc/self/fd").size());
}

// True when this process has no child, running or unreaped.
bool noChildren() {
    // With WNOHANG, waitpid gives 0 while a child still runs and a process id when one has ended
    // unreaped; both make this false. Only -1 with ECHILD means no child at all. Asking reaps an
    // ended child, so a second call could answer differently.
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Gives each test an empty temporary folder of its own through TMPDIR, so that anything a load
// leaves there can be seen by listing it.
class LoadWorkerTest : public LimitedLoadTest {
  protected:
    void SetUp() override {
        LimitedLoadTest::SetUp();
        // A skip inside the base's SetUp returns only from that function, so this one has to ask
        // before it goes on.
        if (IsSkipped()) {
            return;
        }
        // The workers' temporary folders go here, where the test sees them.
        temporary_ = scratch_.file("tmp");
        ASSERT_EQ(mkdir(temporary_.c_str(), 0700), 0);
        const char* previous = std::getenv("TMPDIR");
        // Copied before the setenv below, which may make the pointer from getenv invalid.
        previousTemporary_ = previous != nullptr ? previous : "";
        hadTemporary_ = previous != nullptr;
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override {
        LimitedLoadTest::TearDown();
        // The flag, not an empty string, tells an unset TMPDIR from one that was set to nothing.
        if (hadTemporary_) {
            setenv("TMPDIR", previousTemporary_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    // Nothing of a load is left: its worker, its channel, its files.
    void expectNothingLeft(int descriptorsBefore) {
        EXPECT_TRUE(noChildren());
        // Equality, not an upper bound: a load that closes one of the host's own descriptors fails
        // here as well as one that leaks. The count before must be taken ahead of the LoadSetup,
        // and this one after it is gone.
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
        EXPECT_EQ(entriesOf(temporary_), std::vector<std::string>{});
    }

    std::string temporary_;
    std::string previousTemporary_;
    bool hadTemporary_ = false;
};

struct Hostile {
    const char* name;
    int32_t format;
    bool mayFailAtTheCap; // the cap may end it before the deadline
};

// Four programs, each through both entry points, make eight rounds under a deadline of 2 seconds
// and the memory cap. Each round checks the result, the time taken, the host's memory and what is
// left behind, then that the thread still renders.
TEST_F(LoadWorkerTest, HostileProgramsEndAtTheDeadline) {
    const std::string files[] = {
        postScriptPage("{} loop"),
        postScriptPage("(/*) { pop } 1024 string filenameforall"),
        nestedFormsPdf(),
        postScriptPage("/a [] def { /a [ a 100000 array ] def } loop"),
    };
    // Entry i gives the file name and format for the text in files[i], so the two arrays must keep
    // the same order and length; the loop takes its bound from this one.
    const Hostile cases[] = {{"loop.ps", kFormatPostScript, false},
                             {"listing.ps", kFormatPostScript, false},
                             {"forms.pdf", kFormatPdf, false},
                             {"allocation.ps", kFormatPostScript, true}};
    expectPlainPageRenders(); // the in-process interpreter's footprint is in the baseline
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = scratch_.file(cases[i].name);
        writeFile(path, files[i]);
        for (const bool range : {false, true}) {
            SCOPED_TRACE(std::string(cases[i].name) + (range ? " fltLoadRange" : " fltLoad"));
            setLimits(2000, kCapKilobytes);
            const int descriptors = openDescriptors();
            // The peak is a high-water mark of this process alone, and it never falls. The
            // difference after the load is therefore the growth beyond all earlier work, which is
            // why the plain page is rendered before the loop.
            const long before = peakKilobytes();
            const auto start = std::chrono::steady_clock::now();
            {
                // The block ends the LoadSetup's life before the memory, descriptors and files are
                // checked.
                LoadSetup load(path, cases[i].format, 24, 61, 79, 7);
                int32_t result = 0;
                if (range) {
                    LoadRangeRequest request{};
                    request.size = sizeof request;
                    request.load = load.request();
                    request.firstPage = 1;
                    request.lastPage = 1;
                    request.pageDone = acceptPage;
                    result = fltLoadRange(&request);
                } else {
                    result = fltLoad(load.request());
                }
                // Taken before the checks, so that their own work does not count towards the
                // load's time.
                const double seconds = secondsSince(start);
                // Only the allocation program may end this way. Its cap can be reached before the
                // 2 seconds are over, so the lower time bound and the empty row list are asked
                // only of a load that was stopped.
                if (cases[i].mayFailAtTheCap && result == kResultDamaged.code()) {
                    EXPECT_NE(lastMessage().find("VMerror"), std::string::npos) << lastMessage();
                } else {
                    EXPECT_EQ(result, kResultLoadStopped.code()) << lastMessage();
                    // A backward search from position 0 can match only at the start, so this tests
                    // a prefix and lets further words follow.
                    EXPECT_EQ(lastMessage().rfind("the load was stopped after 2 s", 0), 0u)
                        << lastMessage();
                    // The lower bound shows that the deadline ended the program, not some earlier
                    // failure.
                    EXPECT_GE(seconds, 2.0);
                    EXPECT_TRUE(load.recorder.rows.empty());
                }
                // 2.0 plus 1.5 gives at most 3.5 seconds.
                EXPECT_LT(seconds, 2.0 + kStopSlackSeconds);
            }
            // The interpreter's memory was the worker's.
            EXPECT_LT(peakKilobytes() - before, 64 * 1024);
            expectNothingLeft(descriptors);
            // The limits are still set, so this page also runs under the 2-second deadline; the
            // check after it covers a load that succeeds, as the one before covers a stopped load.
            expectPlainPageRenders();
            expectNothingLeft(descriptors);
        }
    }
    (void)fltSetLoadLimits(nullptr);
    // Once more with the limits cleared, so the thread is shown to render without them too.
    expectPlainPageRenders();
}

// A cancel ends a running page, whether the thread has a deadline or has
// only taken its token.
TEST_F(LoadWorkerTest, ACancelFromAnotherThreadStopsARunningPage) {
    const std::string path = scratch_.file("loop.ps");
    writeFile(path, postScriptPage("{} loop"));
    // One token serves both rounds. It is taken before either load, since the round with deadline
    // 0 relies on the token alone to make its page stoppable.
    const uint32_t token = fltLoadCancelToken();
    ASSERT_NE(token, 0u);
    // 60 seconds is far beyond the cancel at 0.7 seconds, so in the first round too it is the
    // cancel that ends the page.
    for (const uint32_t deadline : {60000u, 0u}) {
        SCOPED_TRACE(deadline != 0 ? "with a deadline" : "with the token alone");
        setLimits(deadline, 0);
        const int descriptors = openDescriptors();
        // Starts at a value that is neither the 1 nor the 0 expected of fltCancelLoad in this
        // test, so a call that never happened shows.
        int32_t cancelled = -1;
        // The wait gives the load time to get into its endless page; a cancel sent before the load
        // began would test something else.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            cancelled = fltCancelLoad(token);
        });
        const auto start = std::chrono::steady_clock::now();
        {
            LoadSetup load(path, kFormatPostScript, 24, 61, 79, 7);
            EXPECT_EQ(fltLoad(load.request()), kResultLoadStopped.code());
        }
        const double seconds = secondsSince(start);
        // The join must come before cancelled is read, as the other thread writes it without a
        // lock.
        other.join();
        EXPECT_EQ(cancelled, 1);
        EXPECT_LT(seconds, 0.7 + kStopSlackSeconds);
        EXPECT_EQ(lastMessage().rfind("the load was cancelled", 0), 0u) << lastMessage();
        // With its load over, the token has nothing to cancel. The plain page below then shows
        // that this late call does not stop the next load.
        EXPECT_EQ(fltCancelLoad(token), 0);
        expectNothingLeft(descriptors);
        expectPlainPageRenders();
    }
}

// Input that only the host's kernel holds reaches the worker as a copy,
// which is gone afterwards: its page renders, and a loop in it ends at the
// deadline.
TEST_F(LoadWorkerTest, InputServedFromMemoryRunsInTheWorker) {
    const std::string plain = "%!PS\n0 0 1 setrgbcolor 0 0 612 792 rectfill showpage\n";
    const std::string loop = postScriptPage("{} loop");
    // The loads below use these bare names as their paths, and the test writes no such files to
    // disk. Both strings live until the names are registered again with null at the end.
    ASSERT_EQ(kernelRegisterMemoryFile("plain.ps", plain.data(), plain.size()), 1);
    ASSERT_EQ(kernelRegisterMemoryFile("loop.ps", loop.data(), loop.size()), 1);
    setLimits(2000, kCapKilobytes);
    const int descriptors = openDescriptors();
    {
        LoadSetup load("plain.ps", kFormatPostScript, 24, 61, 79, 7);
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        EXPECT_EQ(fltLoad(load.request()), 1) << lastMessage();
        EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 30, 40), 0x0000FFu);
    }
    // The clock starts after the plain page, so only the loop's load is held to 3.5 seconds.
    const auto start = std::chrono::steady_clock::now();
    {
        LoadSetup load("loop.ps", kFormatPostScript, 24, 61, 79, 7);
        EXPECT_EQ(fltLoad(load.request()), kResultLoadStopped.code()) << lastMessage();
    }
    EXPECT_LT(secondsSince(start), 2.0 + kStopSlackSeconds);
    expectNothingLeft(descriptors);
    EXPECT_EQ(kernelRegisterMemoryFile("plain.ps", nullptr, 0), 1);
    EXPECT_EQ(kernelRegisterMemoryFile("loop.ps", nullptr, 0), 1);
}

// This process's children that run the worker program.
std::vector<pid_t> workerChildren() {
    std::vector<pid_t> children;
    for (const std::string& entry : entriesOf("/proc")) {
        // Process folders in /proc are named by digits alone; this also makes the later stol on
        // the name sound.
        if (entry.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, not ")".
        const std::string stat = readTextFile("/proc/" + entry + "/stat");
        const size_t close = stat.rfind(')');
        const size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        // For "4711 (pdffilter-load) S 4700", open is 5 and close is 20, so 14 characters from
        // position 6 are taken.
        const std::string name = stat.substr(open + 1, close - open - 1);
        int parent = 0;
        // Reading starts after the name, so spaces in it do no harm. The state letter is skipped
        // without being stored, so one stored value, the parent's id, means success. A prefix is
        // compared because the kernel keeps at most 15 characters of a name.
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1 && parent == getpid() &&
            name.rfind("pdffilter-load", 0) == 0) {
            children.push_back(static_cast<pid_t>(std::stol(entry)));
        }
    }
    return children;
}

// A worker that cannot start, and one that dies, fail the load with words
// of their own, and the thread's next load works.
TEST_F(LoadWorkerTest, AWorkerThatCannotStartOrDiesSaysSo) {
    // The deadline is what sends these loads to a worker; it is long enough not to end them
    // itself.
    setLimits(60000, 0);
    // This folder is never created, so the worker has nowhere to put its temporary files.
    setenv("TMPDIR", scratch_.file("missing").c_str(), 1);
    {
        LoadSetup load(plain_, kFormatPostScript, 24, 61, 79, 7);
        EXPECT_EQ(fltLoad(load.request()), kResultNoInterpreterPs.code());
        EXPECT_EQ(lastMessage().rfind("the load's own process could not be started: no folder "
                                      "for its temporary files",
                                      0),
                  0u)
            << lastMessage();
    }
    // The usable folder comes back before the second load, which has to start its worker in order
    // to have it killed.
    setenv("TMPDIR", temporary_.c_str(), 1);
    const std::string path = scratch_.file("loop.ps");
    writeFile(path, postScriptPage("{} loop"));
    const int descriptors = openDescriptors();
    // Looks for the worker every 10 milliseconds, up to 500 times, so for at least 5 seconds. The
    // further 300 milliseconds let it get into the loop. If none is found nothing is killed, and
    // the load runs to its deadline with a different result.
    std::thread killer([] {
        for (int round = 0; round < 500; ++round) {
            if (const std::vector<pid_t> children = workerChildren(); !children.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                kill(children.front(), SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    {
        LoadSetup load(path, kFormatPostScript, 24, 61, 79, 7);
        EXPECT_EQ(fltLoad(load.request()), kResultDamaged.code());
    }
    // Joined before the descriptors are counted, because the killer's listings of /proc open
    // descriptors in this same process.
    killer.join();
    EXPECT_EQ(
        lastMessage().rfind("the load's own process was killed by signal 9 before its result", 0),
        0u)
        << lastMessage();
    expectNothingLeft(descriptors);
    expectPlainPageRenders();
}

// What a load hands the host, to compare a load in the worker with the
// same load in the host.
struct Delivered {
    int32_t result = 0;
    std::string message;
    std::vector<RowRecord> rows;
    std::vector<uint8_t> palette;
    // Compared byte for byte, so a field that differs between the two loads for any reason fails
    // the test.
    FileInfo info{};
    int32_t renderFlags = 0;
};

struct PageCase {
    const char* name;
    int32_t format;
    int32_t bitsPerPixel;
};

// Each of the eight cases is loaded twice, in the host into seen[0] and in a worker into seen[1].
// The host's load is the reference, so no expected pixels are written down here.
TEST_F(LoadWorkerTest, PagesReachTheHostAsInProcessLoadsDo) {
    PdfPage pdf;
    pdf.mediaBox = "0 0 200 100";
    pdf.content = "1 0 0 rg 10 10 80 40 re f 0 0 1 rg 100 50 90 40 re f "
                  "BT /F1 24 Tf 20 60 Td (Page) Tj ET";
    // Shared by the PostScript and EPS files, which differ only in their header and page comments.
    // It has a fill, a wide slanted line and text, so edges and glyphs are compared as well as
    // flat areas.
    const std::string drawing = "1 0 0 setrgbcolor 10 10 80 40 rectfill 0 0.5 0 setrgbcolor "
                                "100 50 moveto 190 90 lineto 8 setlinewidth stroke "
                                "/Helvetica findfont 24 scalefont setfont 20 60 moveto (Page) show";
    writeFile(scratch_.file("page.pdf"), makePdf({pdf}));
    writeFile(scratch_.file("page.ps"),
              "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%Pages: 1\n%%EndComments\n"
              "%%Page: 1 1\n" +
                  drawing + "\nshowpage\n");
    writeFile(scratch_.file("page.eps"),
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n" + drawing +
                  "\nshowpage\n");
    const PageCase cases[] = {
        {"page.pdf", kFormatPdf, 1},       {"page.pdf", kFormatPdf, 8},
        {"page.pdf", kFormatPdf, 24},      {"page.ps", kFormatPostScript, 1},
        {"page.ps", kFormatPostScript, 4}, {"page.ps", kFormatPostScript, 24},
        {"page.eps", kFormatEps, 8},       {"page.eps", kFormatEps, 24},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.bitsPerPixel));
        Delivered seen[2];
        for (const bool worker : {false, true}) {
            if (worker) {
                setLimits(30000, 0);
            } else {
                // Clearing is needed in every case: the 30-second deadline from the case before
                // would otherwise send the reference load to a worker too.
                ASSERT_EQ(fltSetLoadLimits(nullptr), 1);
            }
            LoadSetup load(scratch_.file(c.name), c.format, c.bitsPerPixel, 200, 100, 72);
            Delivered& d = seen[worker ? 1 : 0];
            d.result = fltLoad(load.request());
            // Read straight after the load, before another call can replace the message.
            d.message = lastMessage();
            d.rows = load.recorder.rows;
            // Without palette entries the vector stays empty, so two loads that both lack them
            // compare equal. Otherwise 256 entries of 4 bytes, 1024 bytes, are copied whatever the
            // depth.
            if (const uint8_t* entries = kernelBitmapPaletteEntries(load.bitmap())) {
                d.palette.assign(entries, entries + 4 * 256);
            }
            d.info = *load.info();
            // Read back from the request after the load, so a change the load makes to the flags
            // is compared as well.
            d.renderFlags = load.request()->options.renderFlags;
        }
        // Without this, two loads that failed in the same way would pass as equal.
        EXPECT_EQ(seen[0].result, 1) << seen[0].message;
        EXPECT_EQ(seen[1].result, seen[0].result);
        EXPECT_EQ(seen[1].message, seen[0].message);
        EXPECT_EQ(seen[1].palette, seen[0].palette);
        EXPECT_EQ(seen[1].renderFlags, seen[0].renderFlags);
        EXPECT_EQ(std::memcmp(&seen[1].info, &seen[0].info, sizeof(FileInfo)), 0);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // length of the first.
        ASSERT_EQ(seen[1].rows.size(), seen[0].rows.size());
        for (size_t i = 0; i < seen[0].rows.size(); ++i) {
            ASSERT_EQ(seen[1].rows[i].index, seen[0].rows[i].index) << "row " << i;
            ASSERT_EQ(seen[1].rows[i].flags, seen[0].rows[i].flags) << "row " << i;
            ASSERT_EQ(seen[1].rows[i].bytes, seen[0].rows[i].bytes) << "row " << i;
        }
    }
}

// A range in the worker: every page through the host's page callback, with
// the host's bitmaps, as the same range in the host.
TEST_F(LoadWorkerTest, RangesReachTheHostAsInProcessRangesDo) {
    const std::string path = scratch_.file("pages.ps");
    // Each page has its own colour and its own place, blue from 0, red from 50 and green from 100,
    // so pages that were swapped, repeated or mixed would change the rows.
    writeFile(path, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%Pages: 3\n%%EndComments\n"
                    "%%Page: 1 1\n0 0 1 setrgbcolor 0 0 50 50 rectfill showpage\n"
                    "%%Page: 2 2\n1 0 0 setrgbcolor 50 0 50 50 rectfill showpage\n"
                    "%%Page: 3 3\n0 1 0 setrgbcolor 100 0 50 50 rectfill showpage\n%%EOF\n");
    struct Pages {
        std::vector<int32_t> numbers;
        std::vector<int32_t> results;
    };
    Pages seen[2];
    std::vector<RowRecord> rows[2];
    for (const bool worker : {false, true}) {
        if (worker) {
            setLimits(30000, 0);
        } else {
            ASSERT_EQ(fltSetLoadLimits(nullptr), 1);
        }
        LoadSetup load(path, kFormatPostScript, 24, 200, 100, 72);
        load.info()->totalPages = 3;
        LoadRangeRequest request{};
        request.size = sizeof request;
        request.load = load.request();
        request.firstPage = 1;
        request.lastPage = 3;
        // A lambda without captures, as the field takes a plain function pointer; the page lists
        // reach it through pageDoneData instead.
        request.pageDone = [](LoadRangeRequest* r, int32_t page, int32_t result, KernelBitmap**) {
            auto* pages = static_cast<Pages*>(r->pageDoneData);
            pages->numbers.push_back(page);
            pages->results.push_back(result);
            return int32_t{1};
        };
        // Points into seen, which is declared outside the loop and so outlives the range and its
        // callbacks.
        request.pageDoneData = &seen[worker ? 1 : 0];
        ASSERT_EQ(fltLoadRange(&request), 1) << lastMessage();
        EXPECT_EQ(request.pagesDelivered, 3);
        // Copied out because the recorder goes with the LoadSetup at the end of this round.
        rows[worker ? 1 : 0] = load.recorder.rows;
    }
    EXPECT_EQ(seen[1].numbers, seen[0].numbers);
    EXPECT_EQ(seen[1].results, seen[0].results);
    // As with single pages, equal lengths are required before the rows are compared index by
    // index.
    ASSERT_EQ(rows[1].size(), rows[0].size());
    for (size_t i = 0; i < rows[0].size(); ++i) {
        ASSERT_EQ(rows[1][i].bytes, rows[0][i].bytes) << "row " << i;
        ASSERT_EQ(rows[1][i].flags, rows[0][i].flags) << "row " << i;
    }
}

} // namespace
