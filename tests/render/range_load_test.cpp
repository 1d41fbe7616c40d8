// SPDX-License-Identifier: AGPL-3.0-or-later
// fltLoadRange against fltLoad: every page of a range, rendered in one
// interpreter instance, has the bytes (rows and palette) that a single-page
// load of it gives, for PDF pages (of one size, and of two sizes, which
// take an instance per run) and PostScript pages.
#include "base/kernel_file.h"
#include "base/result.h"
#include "kernel/load_services.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include "system_interpreter_test.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace testsupport;
using namespace rendertest;

namespace {

// What a load left in its bitmap: the page's description, rows, palette.
struct PageBytes {
    int32_t page = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    // The rows in the order kernelBitmapRowAt counts them, then the palette when the bitmap has 8
    // bits per pixel or fewer.
    std::vector<uint8_t> bytes;
};

// Copies everything out of the bitmap, so the result stays valid when the host frees that bitmap
// for the next page.
PageBytes bytesOf(int32_t page, const KernelBitmap* bitmap) {
    PageBytes out{page, bitmap->width, bitmap->height, bitmap->bitsPerPixel, {}};
    for (int32_t y = 0; y < bitmap->height; ++y) {
        const uint8_t* row = kernelBitmapRowAt(bitmap, y);
        // The whole bytesPerLine is taken, not just the width's worth of pixels, so any padding at
        // a row's end is compared as well.
        out.bytes.insert(out.bytes.end(), row, row + bitmap->bytesPerLine);
    }
    // A palette entry takes 4 bytes: 8 bytes in all at 1 bit per pixel, 64 at 4 bits and 1024 at 8
    // bits.
    if (bitmap->bitsPerPixel <= 8) {
        const uint8_t* palette = kernelBitmapPaletteEntries(bitmap);
        out.bytes.insert(out.bytes.end(), palette, palette + 4 * (1 << bitmap->bitsPerPixel));
    }
    return out;
}

struct LoadOptions {
    int32_t bitsPerPixel = 24;
    int32_t dpi = 50;
    int32_t alphaBits = 4;
};

// Host fills both its fltInfo request and its load request through here, so a page is measured
// with the same resolution and depth that it is drawn with.
void fillOptions(RenderOptions* options, const LoadOptions& load) {
    options->xResolution = load.dpi;
    options->yResolution = load.dpi;
    options->bitsPerPixel = load.bitsPerPixel;
    options->textAlphaBits = load.alphaBits;
    options->graphicsAlphaBits = load.alphaBits;
    options->renderFlags = kRenderFlagNoCieColor;
}

// The host's records for loads of one file.
class Host {
  public:
    Host(const std::string& file, const LoadOptions& options) : file_(file), options_(options) {}
    ~Host() { kernelBitmapFree(&bitmap_); }
    // A copy would share the bitmap's memory, and both destructors would free it.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // fltInfo of page, and a bitmap of its size; false when either fails.
    bool describe(int32_t page) {
        KernelFile file =
            KernelFile::open(file_.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        FileInfoRequest request{};
        request.fileName = file_.c_str();
        request.fileHandle = file.handle();
        request.fileInfo = &info_;
        // The number stays in fileOptions_, which request() hands on, so a later load draws the
        // page described last.
        fileOptions_.pageNumber = page;
        request.fileOptions = &fileOptions_;
        fillOptions(&request.options, options_);
        // The bitmap is made only after fltInfo succeeded, because its size and depth come from
        // info_.
        return fltInfo(&request) == 1 && makeBitmap();
    }
    // Frees the bitmap before it makes the new one, so the finished page must be copied out first.
    // The size is whatever info_ holds at the call, which during a range is the description of the
    // next page.
    bool makeBitmap() {
        kernelBitmapFree(&bitmap_);
        std::memset(&bitmap_, 0, sizeof bitmap_);
        return kernelBitmapCreate(&bitmap_, info_.width, info_.height, info_.bitsPerPixel, 1) == 1;
    }
    // Builds the record afresh on each call and returns a pointer to a member: it is valid while
    // the Host lives, and the next call resets it. The record points at bitmap_ itself, so it
    // still holds after makeBitmap has filled that member anew.
    LoadRequest* request() {
        load_ = LoadRequest{};
        load_.fileName = file_.c_str();
        load_.bitmap = &bitmap_;
        load_.fileInfo = &info_;
        load_.fileOptions = &fileOptions_;
        kernelFillLoadServices(&load_);
        fillOptions(&load_.options, options_);
        return &load_;
    }
    KernelBitmap* bitmap() { return &bitmap_; }
    FileInfo* info() { return &info_; }

  private:
    std::string file_;
    LoadOptions options_;
    FileInfo info_{};
    FileOptions fileOptions_{};
    KernelBitmap bitmap_{};
    LoadRequest load_{};
};

// Runs loads in a child process of their own and gives the pages it kept.
// The 32-bit interpreter library does not draw every glyph edge alike from
// one instance to the next within a process (its output depends on what
// earlier instances left), so each comparison starts from a process that
// has never loaded it, as every rendering process of the command does.
std::vector<PageBytes> inChildProcess(const std::function<std::vector<PageBytes>()>& loads) {
    // Parent and child share this open file across the fork. A file, unlike a pipe, cannot fill up
    // and block the child, so the parent may wait for the child's end before it reads anything.
    std::FILE* channel = std::tmpfile();
    if (channel == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // A failed check in the child is recorded only in the child's copy of the test result.
    // Comparing the count of parts before and after the loads turns such a failure into exit
    // status 1, which the parent can see.
    const int partsBefore = result->total_part_count();
    const pid_t child = fork();
    if (child == 0) {
        for (const PageBytes& page : loads()) {
            // Each page is written as five integers and then its bytes; the fifth integer tells
            // the reader how many bytes follow.
            const int32_t header[5] = {page.page, page.width, page.height, page.bitsPerPixel,
                                       static_cast<int32_t>(page.bytes.size())};
            std::fwrite(header, sizeof header, 1, channel);
            std::fwrite(page.bytes.data(), 1, page.bytes.size(), channel);
        }
        // _Exit does not promise to write out stdio buffers, so the pages are flushed by hand.
        std::fflush(channel);
        // Ends the child here, without running destructors or exit handlers and without returning
        // into the test, which would otherwise go on in two processes.
        std::_Exit(result->total_part_count() == partsBefore ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the loads failed";
    std::vector<PageBytes> pages;
    // The file position is shared with the child and stands after its last write.
    std::rewind(channel);
    int32_t header[5];
    while (std::fread(header, sizeof header, 1, channel) == 1) {
        PageBytes page{header[0], header[1], header[2], header[3],
                       std::vector<uint8_t>(static_cast<size_t>(header[4]))};
        // A page cut short is dropped, and the comparison of page counts in expectSamePages then
        // fails.
        if (std::fread(page.bytes.data(), 1, page.bytes.size(), channel) != page.bytes.size()) {
            break;
        }
        pages.push_back(std::move(page));
    }
    std::fclose(channel);
    return pages;
}

// Loads each page in a child of its own: pages 1 to 5 take five processes, whereas the range they
// are compared with runs in one.
std::vector<PageBytes> singleLoads(const std::string& file, const LoadOptions& options,
                                   int32_t first, int32_t last) {
    std::vector<PageBytes> pages;
    for (int32_t page = first; page <= last; ++page) {
        const std::vector<PageBytes> one = inChildProcess([&] {
            Host host(file, options);
            EXPECT_TRUE(host.describe(page));
            EXPECT_EQ(fltLoad(host.request()), 1) << "page " << page;
            return std::vector<PageBytes>{bytesOf(page, host.bitmap())};
        });
        pages.insert(pages.end(), one.begin(), one.end());
    }
    return pages;
}

// The range's host: keeps each finished page and makes the next bitmap
// from the description the filter left in the FileInfo.
struct RangeHost {
    // Set by rangeLoad to a local of its own, so it must not be used after that call; pages and
    // results are copies and remain.
    Host* host = nullptr;
    std::vector<PageBytes> pages;
    std::vector<int32_t> results;
    int32_t endAfterPage = 0; // 0: never
};

// Called when a page is finished. The order matters: the page is copied first, because makeBitmap
// frees the memory that holds it.
int32_t keepPage(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                 KernelBitmap** nextBitmap) {
    auto* rangeHost = static_cast<RangeHost*>(range->pageDoneData);
    rangeHost->pages.push_back(bytesOf(page, rangeHost->host->bitmap()));
    rangeHost->results.push_back(pageResult);
    // The stop comes before any next bitmap is made, and fltLoadRange returns this same code to
    // its caller.
    if (page == rangeHost->endAfterPage) {
        return kRowCallbackStop;
    }
    // After the last page there is nothing to describe, so nextBitmap is left alone. Before that,
    // the FileInfo must already be that of page + 1: with the mixed PDF, the callback for page 2
    // makes the bitmap for the smaller page 3.
    if (page < range->lastPage) {
        EXPECT_EQ(rangeHost->host->info()->pageNumber, page + 1);
        if (!rangeHost->host->makeBitmap()) {
            return kResultNoMemory.code();
        }
        *nextBitmap = rangeHost->host->bitmap();
    }
    return 1;
}

// Describes only the first page itself; the bitmaps of later pages are made in keepPage. A failed
// description gives an error code, so callers that expect 1 fail.
int32_t rangeLoad(const std::string& file, const LoadOptions& options, int32_t first, int32_t last,
                  RangeHost* rangeHost) {
    Host host(file, options);
    if (!host.describe(first)) {
        return kResultInvalidRequest.code();
    }
    rangeHost->host = &host;
    LoadRangeRequest range{};
    // The filter refuses a record whose size differs, as RefusesWhatIsNotARange checks.
    range.size = sizeof range;
    range.load = host.request();
    range.firstPage = first;
    range.lastPage = last;
    range.pageDone = keepPage;
    range.pageDoneData = rangeHost;
    return fltLoadRange(&range);
}

void expectSamePages(const std::vector<PageBytes>& range, const std::vector<PageBytes>& single) {
    // Stops here on unequal counts, since the loop indexes both vectors by the length of one.
    ASSERT_EQ(range.size(), single.size());
    for (size_t i = 0; i < range.size(); ++i) {
        SCOPED_TRACE(single[i].page);
        EXPECT_EQ(range[i].page, single[i].page);
        EXPECT_EQ(range[i].width, single[i].width);
        EXPECT_EQ(range[i].height, single[i].height);
        EXPECT_EQ(range[i].bitsPerPixel, single[i].bitsPerPixel);
        // Compared inside EXPECT_TRUE so that a failure prints one line and not two whole bitmaps.
        EXPECT_TRUE(range[i].bytes == single[i].bytes) << "the page's bytes differ";
    }
}

// Five pages: text and shapes; page 3 on another media size when asked for
// (a run of its own), page 4 cropped, page 5 turned.
std::string fivePagePdf(bool otherSize) {
    std::vector<PdfPage> pages;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Font size, text position, colour and rectangle all follow i, so no two pages look alike:
        // page 1 has 26-point text at height 660 and its rectangle at 40, page 5 has 50-point text
        // at 500 and its rectangle at 200.
        pages.push_back(PdfPage{"0 0 612 792", "", 0,
                                "BT /F1 " + std::to_string(20 + 6 * i) + " Tf 72 " +
                                    std::to_string(700 - 40 * i) + " Td (Page " + n +
                                    " of the range) Tj ET 0." + n + " 0.3 0.7 rg " +
                                    std::to_string(40 * i) + " 80 150 120 re f"});
    }
    if (otherSize) {
        // Index 2 is page 3, which splits the range 1 to 5 into the runs 1-2, 3 and 4-5.
        pages[2].mediaBox = "0 0 420 595";
    }
    // Leaves 504 by 648 points of the 612 by 792 page.
    pages[3].cropBox = "36 72 540 720";
    pages[4].rotate = 90;
    return makePdf(pages);
}

std::string fourPagePostScript() {
    std::string ps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: 4\n%%EndComments\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        // As in the PDF, size, place and colour change with i: the text goes from 26 points at
        // height 670 to 50 points at 520.
        ps += "%%Page: " + n + " " + n + "\n/Helvetica findfont " + std::to_string(18 + 8 * i) +
              " scalefont setfont 0 setgray 72 " + std::to_string(720 - 50 * i) +
              " moveto (PostScript page " + n + ") show 0." + n + " 0.5 0.2 setrgbcolor " +
              std::to_string(50 * i) + " 100 200 150 rectfill showpage\n";
    }
    return ps + "%%EOF\n";
}

class RangeLoadTest : public SystemInterpreterTest {
  protected:
    void SetUp() override {
        SystemInterpreterTest::SetUp();
        // A skip in the base class's SetUp returns only from that function, so it has to be
        // checked before the files are written.
        if (IsSkipped()) {
            return;
        }
        pdf_ = scratch_.file("five.pdf");
        writeFile(pdf_, fivePagePdf(false));
        mixed_ = scratch_.file("mixed.pdf");
        writeFile(mixed_, fivePagePdf(true));
        ps_ = scratch_.file("four.ps");
        writeFile(ps_, fourPagePostScript());
    }
    ScratchFolder scratch_;
    std::string pdf_;
    std::string mixed_;
    std::string ps_;
};

TEST_F(RangeLoadTest, EveryPageEqualsItsSinglePageLoad) {
    struct Case {
        const char* name;
        const std::string* file;
        LoadOptions options;
        int32_t first, last;
    };
    // The options are bits per pixel, dots per inch and alpha bits. Pages 2 to 4 of the mixed PDF
    // are three runs of one page each.
    const Case cases[] = {
        {"pdf 24-bit anti-aliased, all pages", &pdf_, {24, 50, 4}, 1, 5},
        {"pdf 1-bit, a middle range", &pdf_, {1, 60, 1}, 2, 4},
        {"pdf 8-bit palette, one page", &pdf_, {8, 40, 4}, 3, 3},
        {"pdf of two page sizes: three runs", &mixed_, {24, 50, 4}, 1, 5},
        {"pdf of two page sizes, 1-bit", &mixed_, {1, 60, 1}, 2, 4},
        {"postscript 24-bit, all pages", &ps_, {24, 50, 4}, 1, 4},
        {"postscript 4-bit, the later pages", &ps_, {4, 40, 1}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& file = *c.file;
        const std::vector<PageBytes> range = inChildProcess([&] {
            RangeHost host;
            EXPECT_EQ(rangeLoad(file, c.options, c.first, c.last, &host), 1);
            // One result of 1 for each page asked for: pages 2 to 4 must give three.
            EXPECT_EQ(host.results, std::vector<int32_t>(size_t(c.last - c.first + 1), 1));
            return host.pages;
        });
        expectSamePages(range, singleLoads(file, c.options, c.first, c.last));
        // If both kinds of load ignored the page number, they would still agree with each other;
        // neighbouring pages that differ rule that out.
        for (size_t i = 1; i < range.size(); ++i) {
            EXPECT_FALSE(range[i].bytes == range[i - 1].bytes) << "pages repeat";
        }
    }
}

// Runs in the test's own process, as only codes and page numbers are checked here, not bytes.
TEST_F(RangeLoadTest, TheHostEndsTheRange) {
    for (const std::string* file : {&pdf_, &ps_}) {
        SCOPED_TRACE(*file);
        RangeHost host;
        host.endAfterPage = 2;
        EXPECT_EQ(rangeLoad(*file, LoadOptions{}, 1, 4, &host), kRowCallbackStop);
        ASSERT_EQ(host.pages.size(), 2u);
        EXPECT_EQ(host.pages[1].page, 2);
    }
}

TEST_F(RangeLoadTest, RefusesWhatIsNotARange) {
    Host host(pdf_, LoadOptions{});
    // Gives the request a valid description and bitmap, so that each case below is wrong in one
    // respect only.
    ASSERT_TRUE(host.describe(1));
    RangeHost rangeHost;
    rangeHost.host = &host;
    struct Case {
        const char* name;
        uint32_t size;
        int32_t first, last;
        bool callback;
    };
    // The PDF has five pages, so 4 to 6 starts inside it and runs past its end.
    for (const Case& c : {Case{"page 0", sizeof(LoadRangeRequest), 0, 2, true},
                          Case{"past the end", sizeof(LoadRangeRequest), 4, 6, true},
                          Case{"backwards", sizeof(LoadRangeRequest), 3, 2, true},
                          Case{"another record size", 8, 1, 2, true},
                          Case{"no page callback", sizeof(LoadRangeRequest), 1, 2, false}}) {
        SCOPED_TRACE(c.name);
        LoadRangeRequest range{};
        range.size = c.size;
        range.load = host.request();
        range.firstPage = c.first;
        range.lastPage = c.last;
        range.pageDone = c.callback ? keepPage : nullptr;
        range.pageDoneData = &rangeHost;
        EXPECT_EQ(fltLoadRange(&range), kResultInvalidRequest);
    }
    EXPECT_EQ(fltLoadRange(nullptr), kResultInvalidRequest);
    // A refusal has to come before any page is delivered; one callback in any case would have left
    // a page here.
    EXPECT_TRUE(rangeHost.pages.empty());
}

} // namespace
