// PostScript pages sized and placed from their DSC comments, as users get
// them from groff, enscript and a2ps: file information measures the page,
// the load draws it, and the bitmap must hold what the interpreter's own
// raster device draws of the same part of the page.
#include "base/kernel_file.h"
#include "base/result.h"
#include "filter/thread_state.h"
#include "platform/win_api.h"
#include "render/load_paths.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <string>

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

class PostScriptPages : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("gs")) {
            GTEST_SKIP() << "gs is not installed";
        }
        SetDllDirectoryA(nullptr);
    }
    void TearDown() override { releaseThread(); }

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
    RgbImage reference(const std::string& path, int32_t page, int32_t dpi, const Window& window) {
        const std::string out = scratch_.file("reference.ppm");
        const std::string command =
            "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) +
            " -dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page) +
            " -o '" + out +
            "' -c '<< /Install { 0 currentpagedevice /PageSize get 1 get translate 1 -1 scale } "
            "bind >> setpagedevice' -f '" +
            path + "' 2>&1";
        std::string output;
        EXPECT_EQ(runCommand(command, &output), 0) << output;
        const RgbImage page_ = readPnm(out);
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
        const RgbImage ours = imageOf(load.bitmap());
        const RgbImage theirs = reference(path, page, dpi, window);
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

    // Runs the tool's command line in the scratch folder; false when the
    // tool is missing or fails.
    bool make(const char* tool, const std::string& command) {
        return haveProgram(tool) && runCommand("cd '" + scratch_.path().string() + "' && (" +
                                               command + ") >/dev/null 2>&1") == 0;
    }

    ScratchFolder scratch_;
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
