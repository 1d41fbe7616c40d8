// SPDX-License-Identifier: AGPL-3.0-or-later
// PostScript pages sized and placed from their DSC comments, as users get
// them from groff, enscript and a2ps: file information measures the page,
// the load draws it, and the bitmap must hold what the interpreter's own
// raster device draws of the same part of the page.
#include "base/kernel_file.h"
#include "base/result.h"
#include "kernel/load_services.h"
#include "render/load_paths.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include "system_interpreter_test.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;
using namespace rendertest;

namespace {

// The part of a page that a load should hold, in points from the page's
// lower left corner.
struct Window {
    int32_t llx, lly, urx, ury;
};

// The "%%Page:" lines of a generator's file: its page count, told without
// the parser.
int32_t pageLines(const std::string& path) {
    const std::string text = readTextFile(path);
    int32_t count = 0;
    for (size_t at = text.find("\n%%Page: "); at != std::string::npos;
         at = text.find("\n%%Page: ", at + 1)) {
        ++count;
    }
    return count;
}

class PostScriptPages : public SystemInterpreterTest {
  protected:
    // fltInfo for page at dpi, as the kernel asks before it makes the bitmap.
    FileInfo describe(const std::string& path, int32_t page, int32_t dpi) {
        KernelFile file =
            KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        EXPECT_TRUE(file.isOpen());
        FileInfo info{};
        FileOptions options{};
        options.pageNumber = page;
        FileInfoRequest request{};
        request.fileName = path.c_str();
        request.fileHandle = file.handle();
        request.fileInfo = &info;
        request.fileOptions = &options;
        request.options.xResolution = request.options.yResolution = dpi;
        EXPECT_EQ(fltInfo(&request), kResultOk);
        return info;
    }

    // The interpreter's own drawing of the page, upright like a load's
    // bottom-first raster (see real_interpreter_test.cpp), cut to window.
    // Every page is drawn and the one asked for kept: the interpreter's own
    // page selection of a PostScript program misplaces the pages of
    // ps2write's files after the first.
    RgbImage reference(const std::string& path, int32_t page, int32_t dpi, const Window& window) {
        const std::string out = scratch_.file("reference-%d.ppm");
        const std::string command =
            "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw " +
            (paper_.empty() ? std::string() : "-sPAPERSIZE=" + paper_ + " ") + "-r" +
            std::to_string(dpi) + " -o '" + out +
            "' -c '<< /Install { 0 currentpagedevice /PageSize get 1 get translate 1 -1 scale } "
            "bind >> setpagedevice' -f '" +
            path + "' 2>&1";
        std::string output;
        EXPECT_EQ(runCommand(command, &output), 0) << output;
        const RgbImage page_ = readPnm(scratch_.file("reference-" + std::to_string(page) + ".ppm"));
        // The upright drawing is upside down: its first row is the page's
        // bottom.
        RgbImage cut;
        cut.width = (window.urx - window.llx) * dpi / 72;
        cut.height = (window.ury - window.lly) * dpi / 72;
        const int32_t x0 = window.llx * dpi / 72;
        const int32_t y0 = window.lly * dpi / 72;
        for (int32_t y = cut.height - 1; y >= 0; --y) {
            for (int32_t x = 0; x < cut.width; ++x) {
                const int32_t sx = x0 + x;
                const int32_t sy = y0 + y;
                cut.pixels.push_back(sx < page_.width && sy < page_.height
                                         ? page_.pixels[static_cast<size_t>(sy) * page_.width + sx]
                                         : 0xFFFFFFu);
            }
        }
        return cut;
    }

    // Ours must have the size and the pixels of theirs.
    static void expectSameImage(const RgbImage& ours, const RgbImage& theirs) {
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        int64_t differing = 0;
        int64_t inked = 0;
        for (size_t i = 0; i < ours.pixels.size(); ++i) {
            differing += ours.pixels[i] != theirs.pixels[i] ? 1 : 0;
            inked += theirs.pixels[i] != 0xFFFFFFu ? 1 : 0;
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(differing, 0) << "of " << ours.pixels.size() << " pixels";
    }

    // Describes and loads page at dpi; the bitmap must equal the window of
    // the interpreter's own page, and the page count totalPages (0: the
    // file's "%%Page:" lines).
    void expectPage(const std::string& path, int32_t page, int32_t dpi, const Window& window,
                    int32_t totalPages) {
        SCOPED_TRACE(path + " page " + std::to_string(page) + " at " + std::to_string(dpi));
        const FileInfo info = describe(path, page, dpi);
        ASSERT_EQ(info.width, (window.urx - window.llx) * dpi / 72);
        ASSERT_EQ(info.height, (window.ury - window.lly) * dpi / 72);
        EXPECT_EQ(info.totalPages, totalPages > 0 ? totalPages : pageLines(path));
        EXPECT_EQ(info.pageNumber, page);
        LoadSetup load(path, info.format, 24, info.width, info.height, dpi);
        *load.info() = info;
        load.options()->pageNumber = page;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        expectSameImage(imageOf(load.bitmap()), reference(path, page, dpi, window));
    }

    // The pages fltLoadRange delivers from first to last (or to the
    // program's end), each in a bitmap made from the description the
    // filter left for it.
    struct RangeOutcome {
        int32_t result = 0;
        int32_t delivered = 0;
        std::vector<int32_t> pages;
        std::vector<RgbImage> images;
        std::string message;
    };
    struct RangeHost {
        KernelBitmap bitmap{};
        FileInfo info{};
        FileOptions options{};
        LoadRequest load{};
        RangeOutcome outcome;
        ~RangeHost() { kernelBitmapFree(&bitmap); }
        bool makeBitmap() {
            kernelBitmapFree(&bitmap);
            std::memset(&bitmap, 0, sizeof bitmap);
            return kernelBitmapCreate(&bitmap, info.width, info.height, info.bitsPerPixel, 1) == 1;
        }
    };
    static int32_t keepPage(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                            KernelBitmap** next) {
        auto* host = static_cast<RangeHost*>(range->pageDoneData);
        EXPECT_EQ(pageResult, 1) << "page " << page;
        host->outcome.pages.push_back(page);
        host->outcome.images.push_back(imageOf(&host->bitmap));
        if (!host->makeBitmap()) {
            return kResultNoMemory.code();
        }
        *next = &host->bitmap;
        return 1;
    }
    RangeOutcome loadRange(const std::string& path, int32_t dpi, int32_t first, int32_t last) {
        RangeHost host;
        host.info = describe(path, first, dpi);
        host.options.pageNumber = first;
        EXPECT_TRUE(host.makeBitmap());
        host.load.fileName = path.c_str();
        host.load.bitmap = &host.bitmap;
        host.load.fileInfo = &host.info;
        host.load.fileOptions = &host.options;
        kernelFillLoadServices(&host.load);
        host.load.options.xResolution = host.load.options.yResolution = dpi;
        host.load.options.textAlphaBits = host.load.options.graphicsAlphaBits = 1;
        host.load.options.renderFlags = kRenderFlagNoCieColor;
        LoadRangeRequest range{};
        range.size = sizeof range;
        range.load = &host.load;
        range.firstPage = first;
        range.lastPage = last;
        range.pageDone = keepPage;
        range.pageDoneData = &host;
        host.outcome.result = fltLoadRange(&range);
        host.outcome.delivered = range.pagesDelivered;
        char message[256] = {};
        (void)fltLastMessage(message, sizeof message);
        host.outcome.message = message;
        return host.outcome;
    }

    // Every page of windows (page i + 1 is drawn on windows[i]) through
    // fltLoad, and through one fltLoadRange of them all, against the
    // interpreter's own drawing.
    void expectEveryPage(const std::string& path, int32_t dpi, const std::vector<Window>& windows) {
        const int32_t count = static_cast<int32_t>(windows.size());
        for (int32_t page = 1; page <= count; ++page) {
            expectPage(path, page, dpi, windows[static_cast<size_t>(page - 1)], count);
        }
        SCOPED_TRACE(path + " as one range");
        const RangeOutcome range = loadRange(path, dpi, 1, count);
        ASSERT_EQ(range.result, 1) << range.message;
        EXPECT_EQ(range.delivered, count);
        ASSERT_EQ(range.images.size(), windows.size());
        for (int32_t page = 1; page <= count; ++page) {
            SCOPED_TRACE(page);
            const Window& window = windows[static_cast<size_t>(page - 1)];
            expectSameImage(range.images[static_cast<size_t>(page - 1)],
                            reference(path, page, dpi, window));
        }
    }

    // Runs the tool's command line in the scratch folder; false when the
    // tool is missing or fails.
    bool make(const char* tool, const std::string& command) {
        return haveProgram(tool) && runCommand("cd '" + scratch_.path().string() + "' && (" +
                                               command + ") >/dev/null 2>&1") == 0;
    }

    ScratchFolder scratch_;
    std::string paper_; // the interpreter's paper for pages the program does not size
};

// A page that marks its corners and its top line, and shows its number as
// that many squares, so that a cut-off or wrong page shows.
std::string markedPage(int32_t number, const Window& w) {
    const std::string n = std::to_string(number);
    std::string page = "%%Page: " + n + " " + n + "\n";
    page += "0 0 1 setrgbcolor " + std::to_string(w.llx) + " " + std::to_string(w.ury - 6) + " " +
            std::to_string(w.urx - w.llx) + " 6 rectfill\n"; // the top line
    page += "1 0 0 setrgbcolor " + std::to_string(w.llx) + " " + std::to_string(w.lly) +
            " 10 10 rectfill " + std::to_string(w.urx - 10) + " " + std::to_string(w.ury - 20) +
            " 10 10 rectfill\n";
    page += "0 setgray 1 1 " + n + " { 30 mul " + std::to_string(w.llx + 40) + " add " +
            std::to_string((w.lly + w.ury) / 2) + " 20 20 rectfill } for\n";
    page += "/Courier findfont 12 scalefont setfont " + std::to_string(w.llx + 40) + " " +
            std::to_string(w.ury - 30) + " moveto (Header of page " + n + ") show\nshowpage\n";
    return page;
}

} // namespace

// Without a box the medium sizes the page (groff); a box off the origin is
// drawn from its corner, top line included, and pages deferred to the
// trailer count (enscript).
TEST_F(PostScriptPages, HandWrittenShapesOfCommonGenerators) {
    const auto groffLike = [&](const char* name, int32_t width, int32_t height) {
        const std::string w = std::to_string(width);
        const std::string h = std::to_string(height);
        const std::string path = scratch_.file(name);
        writeFile(path, "%!PS-Adobe-3.0\n%%Pages: 1\n%%DocumentMedia: Default " + w + " " + h +
                            " 0 () ()\n%%EndComments\n%%BeginDefaults\n%%PageMedia: Default\n"
                            "%%EndDefaults\n%%BeginSetup\n<< /PageSize [ " +
                            w + " " + h + " ] >> setpagedevice\n%%EndSetup\n" +
                            markedPage(1, {0, 0, width, height}) + "%%Trailer\n%%EOF\n");
        return path;
    };
    expectPage(groffLike("a4.ps", 595, 842), 1, 72, {0, 0, 595, 842}, 1);
    expectPage(groffLike("a5.ps", 420, 595), 1, 144, {0, 0, 420, 595}, 1);

    const Window box{18, 36, 577, 806};
    std::string body;
    for (int32_t page = 1; page <= 6; ++page) {
        body += markedPage(page, box) + std::string(1200, '%') + "\n";
    }
    const std::string enscriptLike = scratch_.file("enscript-like.ps");
    writeFile(enscriptLike, "%!PS-Adobe-3.0\n%%BoundingBox: 18 36 577 806\n%%Pages: (atend)\n"
                            "%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n%%BeginSetup\n"
                            "<< /PageSize [ 595 842 ] >> setpagedevice\n%%EndSetup\n" +
                                body + "%%Trailer\n%%Pages: 6\n%%EOF\n");
    expectPage(enscriptLike, 1, 72, box, 6);
    expectPage(enscriptLike, 3, 144, box, 6);
}

TEST_F(PostScriptPages, FilesOfGroffEnscriptAndA2ps) {
    std::string lines;
    for (int i = 1; i <= 150; ++i) {
        lines += "Line " + std::to_string(i) + " of a text long enough for several pages\n";
    }
    writeFile(scratch_.file("text.txt"), "The header line of the first page\n" + lines);
    writeFile(scratch_.file("text.ms"), ".TL\nThe top line\n.PP\n" + lines);
    int32_t made = 0;
    if (make("groff", "groff -ms -Tps -dpaper=a4 -P-pa4 text.ms > groff-a4.ps")) {
        expectPage(scratch_.file("groff-a4.ps"), 1, 72, {0, 0, 595, 842}, 0);
        ++made;
    }
    if (make("groff", "groff -ms -Tps -dpaper=a5 -P-pa5 text.ms > groff-a5.ps")) {
        expectPage(scratch_.file("groff-a5.ps"), 1, 72, {0, 0, 420, 595}, 0);
        ++made;
    }
    if (make("enscript", "enscript -q -M A4 -p enscript.ps text.txt")) {
        expectPage(scratch_.file("enscript.ps"), 1, 72, {18, 36, 577, 806}, 0);
        expectPage(scratch_.file("enscript.ps"), 3, 72, {18, 36, 577, 806}, 0);
        ++made;
    }
    if (make("a2ps", "a2ps -q -M A4 -o a2ps.ps text.txt")) {
        expectPage(scratch_.file("a2ps.ps"), 1, 72, {24, 24, 571, 818}, 0);
        ++made;
    }
    if (made == 0) {
        GTEST_SKIP() << "neither groff, enscript nor a2ps is installed";
    }
}

namespace {

// A page of its own size: the medium it names, its box, and the
// setpagedevice of that size that generators write in its setup.
std::string sizedPage(int32_t number, const std::string& comments, int32_t width, int32_t height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    std::string page = markedPage(number, {0, 0, width, height});
    const size_t body = page.find('\n') + 1;
    return page.substr(0, body) + comments + "%%BeginPageSetup\n<< /PageSize [ " + w + " " + h +
           " ] >> setpagedevice\n%%EndPageSetup\n" + page.substr(body);
}

// A three-size PDF: Letter, A4 landscape, A5, each page marked.
std::string threeSizeSource() {
    std::string ps = "%!PS\n";
    const Window sizes[] = {{0, 0, 612, 792}, {0, 0, 842, 595}, {0, 0, 420, 595}};
    for (int32_t i = 0; i < 3; ++i) {
        const Window& w = sizes[i];
        ps += "<< /PageSize [ " + std::to_string(w.urx) + " " + std::to_string(w.ury) +
              " ] >> setpagedevice\n" + markedPage(i + 1, w);
    }
    return ps;
}

} // namespace

// A range through several pages keeps the place of a box off the origin,
// as the single-page load does: pages 1, 2 and the last of a document
// whose box does not start at the origin (enscript's header line at the
// top of the box was cut off).
TEST_F(PostScriptPages, RangesKeepTheOriginOfTheBox) {
    const Window box{18, 36, 577, 806};
    std::string body;
    for (int32_t page = 1; page <= 3; ++page) {
        body += markedPage(page, box);
    }
    const std::string path = scratch_.file("boxed.ps");
    writeFile(path, "%!PS-Adobe-3.0\n%%BoundingBox: 18 36 577 806\n%%Pages: 3\n%%EndComments\n" +
                        body + "%%EOF\n");
    expectEveryPage(path, 72, {box, box, box});

    std::string lines;
    for (int i = 1; i <= 150; ++i) {
        lines += "Line " + std::to_string(i) + " of a text long enough for several pages\n";
    }
    writeFile(scratch_.file("text.txt"), "The header line of the first page\n" + lines);
    if (make("enscript", "enscript -q -M A4 -p enscript.ps text.txt")) {
        const std::string made = scratch_.file("enscript.ps");
        const int32_t pages = pageLines(made);
        ASSERT_GE(pages, 3);
        const RangeOutcome range = loadRange(made, 72, 1, pages);
        ASSERT_EQ(range.result, 1) << range.message;
        for (const int32_t page : {1, 2, pages}) {
            SCOPED_TRACE(page);
            expectSameImage(range.images[static_cast<size_t>(page - 1)],
                            reference(made, page, 72, box));
        }
    }
}

// Pages that say their own size are drawn at it, through fltInfo, fltLoad
// and fltLoadRange: by the medium they name, by their own box, else the
// document's size. Generators write such files from a PDF of mixed sizes.
TEST_F(PostScriptPages, PagesOfTheirOwnSize) {
    const std::string path = scratch_.file("mixed.ps");
    writeFile(path, "%!PS-Adobe-3.0\n%%Pages: 4\n%%DocumentMedia: Letter 612 792 0 () ()\n"
                    "%%+ A4L 842 595 0 () ()\n%%EndComments\n" +
                        sizedPage(1, "%%PageMedia: Letter\n", 612, 792) +
                        sizedPage(2, "%%PageMedia: A4L\n", 842, 595) +
                        sizedPage(3, "%%PageBoundingBox: 0 0 420 595\n", 420, 595) +
                        sizedPage(4, "", 612, 792) + "%%EOF\n");
    expectEveryPage(path, 72,
                    {{0, 0, 612, 792}, {0, 0, 842, 595}, {0, 0, 420, 595}, {0, 0, 612, 792}});

    writeFile(scratch_.file("sizes.ps"), threeSizeSource());
    if (!make("gs", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o sizes.pdf sizes.ps")) {
        GTEST_SKIP() << "no PDF of three sizes";
    }
    const std::vector<Window> sizes = {{0, 0, 612, 792}, {0, 0, 842, 595}, {0, 0, 420, 595}};
    struct Generator {
        const char* tool;
        const char* command;
        const char* file;
        std::vector<Window> windows;
    };
    const Generator generators[] = {
        {"pdftops", "pdftops sizes.pdf pdftops.ps", "pdftops.ps", sizes},
        {"pdftocairo",
         "pdftocairo -ps sizes.pdf cairo.ps",
         "cairo.ps",
         // cairo keeps A4 upright and turns the page's content
         {{0, 0, 612, 792}, {0, 0, 595, 842}, {0, 0, 420, 595}}},
        {"gs", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ps2write -o ps2write.ps sizes.pdf",
         "ps2write.ps", sizes},
    };
    for (const Generator& g : generators) {
        SCOPED_TRACE(g.tool);
        if (make(g.tool, g.command)) {
            expectEveryPage(scratch_.file(g.file), 72, g.windows);
        }
    }
}

// A program whose comments do not count its pages (no "%!PS-Adobe", as
// troff writes, or none at all) is one page to fltInfo, and a range to
// the program's end delivers every page it shows. Pages announced that the
// program never shows fail the range, which says how many it showed.
TEST_F(PostScriptPages, EveryPageTheProgramShows) {
    const Window letter{0, 0, 612, 792};
    std::string threePages;
    for (int32_t page = 1; page <= 3; ++page) {
        threePages += markedPage(page, letter);
    }
    const std::string troff = scratch_.file("troff.ps");
    writeFile(troff, "%!PS\n%%Pages: (atend)\n" + threePages + "%%Trailer\n%%Pages: 3\n");
    const std::string bare = scratch_.file("bare.ps");
    writeFile(bare, "%!\n" + withoutDscComments(threePages));
    paper_ = "letter"; // the page of a program without comments
    for (const std::string& path : {troff, bare}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(describe(path, 1, 72).totalPages, 1);
        const RangeOutcome range = loadRange(path, 72, 1, PDFFILTER_RANGE_TO_PROGRAM_END);
        ASSERT_EQ(range.result, 1) << range.message;
        EXPECT_EQ(range.delivered, 3);
        ASSERT_EQ(range.pages, (std::vector<int32_t>{1, 2, 3}));
        for (int32_t page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            expectSameImage(range.images[static_cast<size_t>(page - 1)],
                            reference(path, page, 72, letter));
        }
    }

    const std::string announced = scratch_.file("announced.ps");
    writeFile(announced, "%!PS-Adobe-3.0\n%%Pages: 5\n%%EndComments\n" + markedPage(1, letter) +
                             markedPage(2, letter) + "%%EOF\n");
    EXPECT_EQ(describe(announced, 1, 72).totalPages, 5);
    const RangeOutcome range = loadRange(announced, 72, 1, 5);
    EXPECT_EQ(range.result, kResultDamaged);
    EXPECT_EQ(range.delivered, 2);
    EXPECT_EQ(range.message, "the program showed only 2 pages\n");
}

// An EPS file is loaded at the size the interpreter crops it to: its
// "%%HiResBoundingBox:" or a fractional box as written, not the box of
// rounded coordinates, which made the bitmap a pixel or two larger than the
// drawing at 150 dots per inch.
TEST_F(PostScriptPages, EpsBitmapsAreTheInterpretersCrop) {
    const char* const boxes[] = {
        "%%BoundingBox: 0 0 101 51\n%%HiResBoundingBox: 0.3 0.2 100.7 50.6\n",
        "%%BoundingBox: 0 0 100.57 50.4\n",
        "%%BoundingBox: 11 21 201 131\n%%HiResBoundingBox: 11.4 20.6 200.6 130.7\n",
    };
    const int32_t dpi = 150;
    for (const char* box : boxes) {
        SCOPED_TRACE(box);
        const std::string path = scratch_.file("box.eps");
        writeFile(path, std::string("%!PS-Adobe-3.0 EPSF-3.0\n") + box +
                            "%%EndComments\n0 0 1 setrgbcolor 0 0 400 400 rectfill\n"
                            "1 0 0 setrgbcolor 40 40 30 30 rectfill showpage\n");
        const std::string out = scratch_.file("crop.ppm");
        std::string output;
        ASSERT_EQ(runCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -sDEVICE=ppmraw -r" +
                                 std::to_string(dpi) + " -o '" + out + "' '" + path + "' 2>&1",
                             &output),
                  0)
            << output;
        const RgbImage crop = readPnm(out);
        const FileInfo info = describe(path, 1, dpi);
        EXPECT_EQ(info.format, kFormatEps);
        ASSERT_EQ(info.width, crop.width);
        ASSERT_EQ(info.height, crop.height);
        LoadSetup load(path, info.format, 24, info.width, info.height, dpi);
        *load.info() = info;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        // The bitmap is top row first, as the interpreter's file is.
        expectSameImage(imageOf(load.bitmap()), crop);
    }
}

// A page smaller than its bitmap (a program without comments that turns its
// page to landscape on a Letter bitmap) leaves the rest of the bitmap white,
// where it was black.
TEST_F(PostScriptPages, WhiteOutsideThePage) {
    const std::string path = scratch_.file("landscape.ps");
    writeFile(path,
              "%!\n<< /PageSize [ 842 595 ] >> setpagedevice\n" + markedPage(1, {0, 0, 842, 595}));
    paper_ = "letter";
    expectPage(path, 1, 72, {0, 0, 612, 792}, 1);
}
