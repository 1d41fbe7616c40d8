// SPDX-License-Identifier: AGPL-3.0-or-later
// The binding, the load paths, the display callbacks and the raster
// delivery against a stand-in interpreter library that records what it is
// given and drives the callbacks as the real one does.
#include "base/result.h"
#include "filter/thread_state.h"
#include "platform/win_api.h"
#include "render/display_formats.h"
#include "render/display_image.h"
#include "render/font_map_store.h"
#include "render/interpreter_arguments.h"
#include "render/interpreter_binding.h"
#include "render/interpreter_messages.h"
#include "render/load_limits.h"
#include "render/load_paths.h"
#include "render/range_load.h"
#include "render/render_state.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/records.h>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace testsupport;
using namespace rendertest;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

std::string handleArgument() {
    char text[64];
    std::snprintf(text, sizeof text, "-sDisplayHandle=16#%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(interpreterCallerHandle()));
    return text;
}

const std::string kDefaultMemoryCap = "-K" + std::to_string(kLoadMemoryDefaultKilobytes);

// The fonts element for the system fonts folder and an interpreter folder:
// the folder's prepared map behind the interpreter's own, or the folder as
// the font path where no map can be made.
std::string systemFontsElement(const std::string& interpreterFolder) {
    const std::string map = preparedFontMap("/usr/share/fonts", interpreterFolder);
    return map.empty() ? "-sFONTPATH=/usr/share/fonts" : "-sFONTMAP=Fontmap.GS:" + map;
}

// The folder that testResourceFolder answers with. The callback has no context argument, so a test
// passes its folder through this global and must set it before the load. TearDown puts the default
// back, which keeps one test's folder out of the next.
std::string gResourceFolder = "C:\\gs";
int32_t testResourceFolder(char* buffer, int32_t size) {
    std::snprintf(buffer, static_cast<size_t>(size), "%s", gResourceFolder.c_str());
    return 1;
}

// The stand-in library, found as "PdfDll32.dll" in a scratch folder.
class FakeInterpreter : public ::testing::Test {
  protected:
    void SetUp() override {
        connectRenderState();
        useLibrary(FAKE_GS_PATH);
    }
    // The thread's state goes first, while the fixture's own handle still keeps the library
    // mapped. That second handle is also why a test can read the log after the code under test has
    // stopped its instance.
    void TearDown() override {
        releaseThread(); // unloads the library, so that each test starts unbound
        SetDllDirectoryA(nullptr);
        if (fake_ != nullptr) {
            dlclose(fake_);
        }
        gResourceFolder = "C:\\gs";
    }

    // Puts the chosen library where the code under test looks for it, under the name it asks for,
    // and opens the same file a second time for the test controls. Both opens reach one loaded
    // object, since the symlink leads to the same file, so settings made through set_ are the ones
    // the interpreter calls see.
    void useLibrary(const char* path) {
        std::filesystem::create_symlink(path, scratch_.file("PdfDll32.dll"));
        SetDllDirectoryA(scratch_.path().c_str());
        fake_ = dlopen(path, RTLD_NOW);
        ASSERT_NE(fake_, nullptr);
        reset_ = reinterpret_cast<void (*)()>(dlsym(fake_, "fake_gs_reset"));
        set_ = reinterpret_cast<void (*)(const char*, long)>(dlsym(fake_, "fake_gs_set"));
        log_ = reinterpret_cast<const char* (*)()>(dlsym(fake_, "fake_gs_log"));
        arguments_ = reinterpret_cast<const char* (*)()>(dlsym(fake_, "fake_gs_arguments"));
        runs_ = reinterpret_cast<const char* (*)()>(dlsym(fake_, "fake_gs_runs"));
        lastDevice_ = reinterpret_cast<void* (*)()>(dlsym(fake_, "fake_gs_last_device"));
        // The recorded text and the settings are globals of the library. Clearing them here gives
        // each test an empty log even if the library stayed loaded since an earlier one.
        reset_();
    }

    // A small file of the kind; the fake does not read it, the PDF path
    // measures its page (Letter).
    std::string file(const std::string& name, bool pdf) {
        const std::string path = scratch_.file(name);
        writeFile(path, pdf ? makePdf({PdfPage{}}) : std::string("%!PS-Adobe-3.0\nshowpage\n"));
        return path;
    }

    std::string log() const { return log_(); }
    std::vector<std::string> arguments() const { return split(arguments_(), '\n'); }
    std::vector<std::string> runs() const { return split(runs_(), '\x1f'); }
    void set(const char* key, long value) { set_(key, value); }
    // The device pointer the fake opened last (a key of the display records).
    void* lastDevice() const { return lastDevice_(); }

    ScratchFolder scratch_;
    void* fake_ = nullptr;
    void (*reset_)() = nullptr;
    void (*set_)(const char*, long) = nullptr;
    const char* (*log_)() = nullptr;
    const char* (*arguments_)() = nullptr;
    const char* (*runs_)() = nullptr;
    void* (*lastDevice_)() = nullptr;
};

TEST_F(FakeInterpreter, PdfVectorOfA24BitLoad) {
    const std::string pdf = file("page.pdf", true);
    // At 72 dots an inch a pixel is a point, so the 612 x 792 bitmap comes out unchanged as the
    // width and height in points.
    LoadSetup load(pdf, kFormatPdf, 24, 612, 792, 72);
    load.info()->pageNumber = 2;
    load.request()->options.textAlphaBits = 4;
    load.request()->options.graphicsAlphaBits = 2;
    load.request()->getResourceFolder = testResourceFolder;
    ASSERT_EQ(loadPdfPage(load.request()), 1);
    // The order is part of the check, as the whole vector is compared. Page 2 is both first and
    // last page, which limits the run to that one page, and the backslash of the resource folder
    // has become a forward slash in the library list.
    const std::vector<std::string> expected = {
        "-dNOPLATFONTS",
        "-dDisplayFormat=198660",
        "-dBitsPerPixel=24",
        "-dTextAlphaBits=4",
        "-dGraphicsAlphaBits=2",
        "-dDEVICEXRESOLUTION=72",
        "-dDEVICEYRESOLUTION=72",
        "-dUseCropBox",
        "-dDEVICEWIDTHPOINTS=612",
        "-dDEVICEHEIGHTPOINTS=792",
        "-dFirstPage=2",
        "-dLastPage=2",
        "-sPDFPassword=",
        "-dUseCIEColor",
        "-IC:/gs/Lib:C:/gs/Fonts:C:/gs/Resource",
        systemFontsElement("C:/gs"),
        "-sDEVICE=display",
        "-dNOPAUSE",
        "-dQUIET",
        handleArgument(),
        "--permit-file-read=" + pdf,
        kDefaultMemoryCap,
    };
    EXPECT_EQ(arguments(), expected);
    EXPECT_EQ(runs(), std::vector<std::string>{"(" + pdf + ") run\n"});
    // The PDF load sets the fixed media flag in the caller's own options, so the request is
    // changed when the load returns.
    EXPECT_NE(load.request()->options.renderFlags & kRenderFlagFixedMedia, 0);
}

TEST_F(FakeInterpreter, PostScriptVectorOfA24BitLoad) {
    const std::string ps = file("page.ps", false);
    LoadSetup load(ps, kFormatPostScript, 24, 850, 1100, 100);
    load.request()->options.textAlphaBits = 4;
    load.request()->options.graphicsAlphaBits = 4;
    load.request()->getResourceFolder = testResourceFolder;
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    const std::vector<std::string> expected = {
        "-dNOPLATFONTS",
        "-dDisplayFormat=198660",
        "-dTextAlphaBits=4",
        "-dGraphicsAlphaBits=4",
        "-dFIXEDRESOLUTION",
        "-dDEVICEXRESOLUTION=100",
        "-dDEVICEYRESOLUTION=100",
        "-dUseCIEColor",
        "-dDEVICEWIDTHPOINTS=612",
        "-dDEVICEHEIGHTPOINTS=792",
        "-dEPSCrop",
        "-dBitsPerPixel=24",
        "-IC:/gs/Lib:C:/gs/Fonts:C:/gs/Resource",
        systemFontsElement("C:/gs"),
        "-sDEVICE=display",
        "-dNOPAUSE",
        "-dQUIET",
        handleArgument(),
        "--permit-file-read=" + ps,
        kDefaultMemoryCap,
    };
    EXPECT_EQ(arguments(), expected);
}

// Elements that change with the request, by their index in each vector.
struct VectorCase {
    const char* what;
    int32_t bits;
    int32_t noFontPath;
    int32_t renderFlags;
    const char* password;
    const char* folder;
    // Pairs of an index, counted from argument 0, and the text expected there. Elements not listed
    // are not compared, and an empty list leaves just the result and the length of the vector to
    // be checked.
    std::vector<std::pair<int, std::string>> pdf;
    std::vector<std::pair<int, std::string>> postScript;
};

TEST_F(FakeInterpreter, VectorElementsFollowTheRequest) {
    // The two vectors place the same option differently: the depth is element 2 for PDF and
    // element 11 for PostScript, the library list 14 and 12. Each case names the elements its
    // request is expected to move away from the usual ones.
    const std::vector<VectorCase> cases = {
        {"1 bit",
         1,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=196865"},
          {2, "-dBitsPerPixel=1"},
          {3, "-dTextAlphaBits=1"},
          {4, "-dGraphicsAlphaBits=1"}},
         {{1, "-dDisplayFormat=196865"},
          {2, "-dTextAlphaBits=1"},
          {3, "-dGraphicsAlphaBits=1"},
          {11, "-dBitsPerPixel=1"}}},
        // 12 bits asks for the 24-bit layout and carries its own depth
        // (which the interpreter refuses: no format gives 12-bit rows).
        {"12 bits",
         12,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=198660"}, {2, "-dBitsPerPixel=12"}, {3, "-dTextAlphaBits=3"}},
         {{1, "-dDisplayFormat=198660"}, {11, "-dBitsPerPixel=12"}}},
        {"32 bits",
         32,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=198788"}, {2, "-dBitsPerPixel=32"}},
         {{1, "-dDisplayFormat=198788"}, {11, "-dBitsPerPixel=32"}}},
        // 8 and 4 bits ask for 24-bit rows, reduced to the palettes.
        {"8 bits",
         8,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=198660"}, {2, "-dBitsPerPixel=24"}, {3, "-dTextAlphaBits=3"}},
         {{1, "-dDisplayFormat=198660"}, {2, "-dTextAlphaBits=3"}}},
        {"4 bits",
         4,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=198660"}, {2, "-dBitsPerPixel=24"}, {3, "-dTextAlphaBits=1"}},
         {{1, "-dDisplayFormat=198660"}, {2, "-dTextAlphaBits=1"}}},
        {"16 bits",
         16,
         0,
         0,
         "",
         "C:\\gs",
         {{1, "-dDisplayFormat=204801"}, {2, "-dBitsPerPixel=16"}},
         {}},
        {"no font path",
         24,
         1,
         0,
         "",
         "C:\\gs",
         {{0, "-dNOPAUSE"}, {15, "-dNOPAUSE"}},
         {{0, "-dNOPAUSE"}, {13, "-dNOPAUSE"}}},
        {"no CIE colour, fixed media",
         24,
         0,
         kRenderFlagNoCieColor | kRenderFlagFixedMedia,
         "",
         "C:\\gs",
         {{13, "-dNOPAUSE"}},
         {{7, "-dNOPAUSE"}, {10, "-dFIXEDMEDIA"}}},
        {"password", 24, 0, 0, "secret", "C:\\gs", {{12, "-sPDFPassword=secret"}}, {}},
        {"network folder",
         24,
         0,
         0,
         "",
         "\\\\server\\share\\gs",
         {{14, "-I\\\\server/share/gs/Lib:\\\\server/share/gs/Fonts:\\\\server/share/gs/Resource"}},
         {{12,
           "-I\\\\server/share/gs/Lib:\\\\server/share/gs/Fonts:\\\\server/share/gs/Resource"}}},
    };
    const std::string pdf = file("page.pdf", true);
    const std::string ps = file("page.ps", false);
    for (const VectorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The callback reads the folder while the load runs, so it has to be in place before
        // either load of this case.
        gResourceFolder = c.folder;
        for (const bool isPdf : {true, false}) {
            LoadSetup load(isPdf ? pdf : ps, isPdf ? kFormatPdf : kFormatPostScript,
                           c.bits == 12 ? 24 : c.bits, 612, 792, 72);
            KernelBitmap* bitmap = load.bitmap();
            // The header is kept so that it can be put back straight after the load. The 12-bit
            // case changes depth and stride in place, and the bitmap must again describe its real
            // rows before the setup is done with it.
            const KernelBitmap stored = *bitmap;
            if (c.bits == 12) {
                // The kernel has no 12-bit bitmap: a 24-bit one stands for it,
                // with the depth and stride of a 12-bit one (shorter than the
                // 24-bit rows it is handed).
                load.info()->bitsPerPixel = 12;
                bitmap->bitsPerPixel = 12;
                // Rows are rounded up to 4 bytes: 612 pixels of 12 bits are 7344 bits, (7344 + 31)
                // / 32 * 4 = 920 bytes, against the 1836 bytes of pixels in a 24-bit row.
                bitmap->bytesPerLine = (bitmap->width * 12 + 31) / 32 * 4;
            }
            LoadRequest* r = load.request();
            // A value of 3 shows which depths keep the request's antialiasing: the 8 and 12 bit
            // cases pass it on, while the 1 and 4 bit cases expect it to come out as 1.
            r->options.textAlphaBits = 3;
            r->options.graphicsAlphaBits = 3;
            r->options.noFontPath = c.noFontPath;
            r->options.renderFlags = c.renderFlags;
            std::strcpy(r->options.password, c.password);
            r->getResourceFolder = testResourceFolder;
            const Result result = isPdf ? loadPdfPage(r) : loadPostScriptPage(r);
            *bitmap = stored;
            EXPECT_EQ(result, 1);
            const std::vector<std::string> vector = arguments();
            // In these cases the length stays the same, because an option that is switched off is
            // replaced by another "-dNOPAUSE" and not left out. Later elements thus keep their
            // index, which the tables above rely on. With fixed media the PostScript vector
            // likewise puts "-dFIXEDMEDIA" in the place of "-dEPSCrop".
            ASSERT_EQ(vector.size(), isPdf ? 22u : 20u);
            for (const auto& [index, value] : isPdf ? c.pdf : c.postScript) {
                EXPECT_EQ(vector[index], value)
                    << (isPdf ? "PDF" : "PostScript") << " element " << index;
            }
        }
    }
}

// A bare "-I" would make the interpreter take the font path element as
// its path list: without a folder the element is a filler.
TEST_F(FakeInterpreter, WithoutAResourceFolderThereIsNoLibraryList) {
    const std::string ps = file("page.ps", false);
    const std::string pdf = file("page.pdf", true);
    for (const bool isPdf : {false, true}) {
        LoadSetup load(isPdf ? pdf : ps, isPdf ? kFormatPdf : kFormatPostScript, 24, 612, 792, 72);
        load.request()->getResourceFolder = [](char* buffer, int32_t) -> int32_t {
            buffer[0] = '\0';
            return 1; // an empty folder counts as none
        };
        ASSERT_EQ(isPdf ? loadPdfPage(load.request()) : loadPostScriptPage(load.request()), 1);
        // The index of the library list in each vector. The fonts element follows it directly, so
        // a bare "-I" here would take in that neighbour.
        const size_t at = isPdf ? 14 : 12;
        EXPECT_EQ(arguments()[at], "-dNOPAUSE");
        EXPECT_EQ(arguments()[at + 1], systemFontsElement(""));
        // The second way of having no folder: no callback at all. The same request is loaded again
        // and must give the same filler.
        load.request()->getResourceFolder = nullptr;
        ASSERT_EQ(isPdf ? loadPdfPage(load.request()) : loadPostScriptPage(load.request()), 1);
        EXPECT_EQ(arguments()[at], "-dNOPAUSE");
    }
}

TEST_F(FakeInterpreter, RunCommandKeepsAnyNameOneString) {
    const std::string name = file("we(ird\\) na)me.ps", false);
    LoadSetup load(name, kFormatPostScript, 24, 612, 792, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    std::string escaped;
    // Builds the expected text independently of the code under test. The part "we(ird\) na)me.ps"
    // becomes "we\(ird\\\) na\)me.ps", so the parentheses neither nest nor close the string early.
    for (const char c : name) {
        if (c == '(' || c == ')' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    EXPECT_EQ(runs(), std::vector<std::string>{"(" + escaped + ") run\n"});
    // SAFER is kept; the raw name is the one file it may read.
    EXPECT_EQ(arguments().end()[-2], "--permit-file-read=" + name);
    for (const std::string& a : arguments()) {
        EXPECT_EQ(a.find("NOSAFER"), std::string::npos);
    }
}

// Bytes a PostScript string would change are escaped; a name that would
// name an interpreter device is opened under "./", in the run command and
// in the permission alike.
TEST(RunCommand, NamesStayTheirOwnBytes) {
    struct Case {
        std::string name, command;
    };
    // Control bytes become a backslash and three octal digits: a carriage return is 13, so "\015",
    // and 0x1f is "\037". Three digits are needed because a digit that follows in the name would
    // otherwise be read as part of a shorter escape. The byte 0x7f passes unchanged. A percent
    // sign matters at the very start of the name alone, so "/d/%pipe%x.ps" gets no "./".
    for (const Case& c : {Case{"/d/cr\rname.ps", "(/d/cr\\015name.ps) run\n"},
                          Case{"/d/crlf\r\nname.ps", "(/d/crlf\\015\\012name.ps) run\n"},
                          Case{"/d/lf\nname.ps", "(/d/lf\\012name.ps) run\n"},
                          Case{"/d/tab\tname.ps", "(/d/tab\\011name.ps) run\n"},
                          Case{std::string("/d/\x01\x1f\x7f.ps"), "(/d/\\001\\037\x7f.ps) run\n"},
                          Case{"/d/a(b)\\c.ps", "(/d/a\\(b\\)\\\\c.ps) run\n"},
                          Case{"%pipe%touch x/page.ps", "(./%pipe%touch x/page.ps) run\n"},
                          Case{"/d/%pipe%x.ps", "(/d/%pipe%x.ps) run\n"},
                          Case{"-dash/page.ps", "(-dash/page.ps) run\n"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(buildRunCommand(c.name), c.command);
    }
    EXPECT_EQ(interpreterFileName("%rom%Resource/x"), "./%rom%Resource/x");
    EXPECT_EQ(interpreterFileName("/tmp/%x"), "/tmp/%x");
}

TEST_F(FakeInterpreter, PageSelectionOnlyForSeveralPages) {
    const std::string ps = file("pages.ps", false);
    {
        set("pages", 3);
        LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
        load.info()->totalPages = 3;
        load.info()->pageNumber = 2;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        // BeginPage receives the number of pages shown before, so page 3 begins with 2, meets "2
        // ge" and quits. EndPage lets a page out when its reason is 0, a showpage, and its count
        // is below 2. Pages 1 and 2 therefore reach the device, and the load has to pick the
        // second itself.
        const std::vector<std::string> expected = {
            "<< /BeginPage { 2 ge { quit } if } bind /EndPage { 0 eq { 2 lt } { pop false } "
            "ifelse } bind >> setpagedevice\n",
            "(" + ps + ") run\n"};
        EXPECT_EQ(runs(), expected);
    }
    // Run strings pile up across loads, so the count expected below needs a fresh record. The
    // reset also drops the setting of three pages.
    reset_();
    LoadSetup single(ps, kFormatEps, 24, 612, 792, 72);
    ASSERT_EQ(loadPostScriptPage(single.request()), 1);
    EXPECT_EQ(runs().size(), 1u);
}

// The pages a range run hands over, and how it ended.
struct RangeSeen {
    std::vector<int32_t> pages;
};
// The context is the RangeSeen given to beginRange. Returning 1 lets the run go on to its next
// page, so the list shows which pages were handed over and in which order.
int32_t seePage(void* context, int32_t page, int32_t) {
    static_cast<RangeSeen*>(context)->pages.push_back(page);
    return 1;
}

// The page origin and the page selection are one procedure in every path:
// a range's selection once replaced the origin of a box off the origin, so
// multi-page documents lost the top and right of every page.
TEST_F(FakeInterpreter, OriginAndSelectionInOneProcedure) {
    const std::string ps = scratch_.file("boxed.ps");
    // The box spans 577 - 18 = 559 by 806 - 36 = 770 points, which is the page and bitmap size
    // used below. Its lower left corner (18, 36) has to be moved to the origin, hence the
    // translation by -18 and -36.
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 18 36 577 806\n%%Pages: 5\n%%EndComments\n"
                  "showpage\n");
    const std::string origin = " pop -18 -36 translate";
    struct Case {
        const char* name;
        int32_t page;  // single-page load of it, or 0
        int32_t first; // range
        int32_t last;  // kRangeToProgramEnd for an open end
        std::string procedure;
    };
    // The page count is on the stack once. The origin code starts with "pop" to drop it, so the
    // comparison before it works on a "dup"; without that, the pop would take something else. The
    // open range has no last page to compare with: it never quits, and its EndPage removes the
    // count and tests the reason alone, so each showpage is let out.
    const Case cases[] = {
        {"page 1", 1, 0, 0,
         "<< /BeginPage { dup 1 ge { quit } if" + origin +
             " } bind /EndPage { 0 eq { 1 lt } { pop false } ifelse } bind >> setpagedevice\n"},
        {"page 5", 5, 0, 0,
         "<< /BeginPage { dup 5 ge { quit } if" + origin +
             " } bind /EndPage { 0 eq { 5 lt } { pop false } ifelse } bind >> setpagedevice\n"},
        {"range 2 to 4", 0, 2, 4,
         "<< /BeginPage { dup 4 ge { quit } if" + origin +
             " } bind /EndPage { 0 eq { 4 lt } { pop false } ifelse } bind >> setpagedevice\n"},
        {"range to the program's end", 0, 1, kRangeToProgramEnd,
         "<< /BeginPage {" + origin + " } bind /EndPage { exch pop 0 eq } bind >> setpagedevice\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings outlive a load, and the run strings counted at the end of the loop must come
        // from this case alone.
        reset_();
        set("pages", 5);
        set("page_width", 559);
        set("page_height", 770);
        LoadSetup load(ps, kFormatPostScript, 24, 559, 770, 72);
        load.info()->totalPages = 5;
        load.info()->pageNumber = c.page > 0 ? c.page : c.first;
        RangeSeen seen;
        if (c.page > 0) {
            ASSERT_EQ(loadPostScriptPage(load.request()), 1);
            EXPECT_EQ(load.recorder.rows.size(), 770u);
        } else {
            RangeLoad range{};
            beginRange(&range, c.first, c.last, seePage, &seen);
            ASSERT_EQ(loadPostScriptRange(load.request(), &range), 1);
            EXPECT_EQ(range.ended, 0);
            const std::vector<int32_t> expected = c.last == kRangeToProgramEnd
                                                      ? std::vector<int32_t>{1, 2, 3, 4, 5}
                                                      : std::vector<int32_t>{2, 3, 4};
            EXPECT_EQ(seen.pages, expected);
        }
        // The procedure is a run string of its own and comes before the file, because
        // setpagedevice has to take effect before the program draws its first page.
        ASSERT_EQ(runs().size(), 2u);
        EXPECT_EQ(runs()[0], c.procedure);
    }
}

// A page the program never shows is no page: the load fails and says how
// many pages the program showed, where it once delivered an erased page as
// page 4. A program that shows no page at all still delivers its one page
// as it stands (an EPS file without showpage), and a range to the
// program's end takes the pages there are.
TEST_F(FakeInterpreter, PagesTheProgramNeverShows) {
    const std::string ps = file("short.ps", false);
    const auto message = [] {
        char text[128] = {};
        (void)lastInterpreterMessage(text, sizeof text);
        return std::string(text);
    };
    set("pages", 2);
    {
        // The comments promise five pages, the caller asks for the fourth and the program shows
        // two. The failure must come without a single row, so that the caller does not mistake an
        // empty page for page 4.
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        load.info()->totalPages = 5;
        load.info()->pageNumber = 4;
        EXPECT_EQ(loadPostScriptPage(load.request()), kResultDamaged);
        EXPECT_TRUE(load.recorder.rows.empty());
        EXPECT_EQ(message(), "the program showed only 2 pages\n");
    }
    {
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        load.info()->totalPages = 5;
        RangeSeen seen;
        RangeLoad range{};
        beginRange(&range, 1, 5, seePage, &seen);
        (void)loadPostScriptRange(load.request(), &range);
        // Pages that did appear are handed over before the shortage is known. A caller therefore
        // has to look at ended and endResult as well as at the pages it received.
        EXPECT_EQ(seen.pages, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(range.ended, 1);
        EXPECT_EQ(range.endResult, kResultDamaged.code());
        EXPECT_EQ(message(), "the program showed only 2 pages\n");
    }
    {
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        RangeSeen seen;
        RangeLoad range{};
        beginRange(&range, 1, kRangeToProgramEnd, seePage, &seen);
        EXPECT_EQ(loadPostScriptRange(load.request(), &range), 1);
        EXPECT_EQ(seen.pages, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(range.ended, 0);
    }
    {
        // ... but not when none of them is its own.
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        RangeSeen seen;
        RangeLoad range{};
        // The range begins at page 3 and the program ends after page 2. The open end excuses
        // missing pages at the tail, not a range that gets nothing.
        beginRange(&range, 3, kRangeToProgramEnd, seePage, &seen);
        (void)loadPostScriptRange(load.request(), &range);
        EXPECT_TRUE(seen.pages.empty());
        EXPECT_EQ(range.endResult, kResultDamaged.code());
        EXPECT_EQ(message(), "the program showed only 2 pages\n");
    }
    set("pages", 0);
    // Without a page callback the raster is delivered when the device closes at the stop. It
    // counts as page 1 for a closed and an open range alike, and its 10 rows arrive once.
    for (const int32_t last : {1, kRangeToProgramEnd}) {
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        RangeSeen seen;
        RangeLoad range{};
        beginRange(&range, 1, last, seePage, &seen);
        EXPECT_EQ(loadPostScriptRange(load.request(), &range), 1);
        EXPECT_EQ(seen.pages, std::vector<int32_t>{1});
        EXPECT_EQ(load.recorder.rows.size(), 10u);
    }
}

// A PostScript page sized from its comments keeps that size in the
// interpreter, and a box off the origin is drawn from its corner; files
// sized as before get exactly the vector and run strings they always had.
TEST_F(FakeInterpreter, PostScriptPlacementFromTheComments) {
    // Takes out the two elements that do not depend on the placement: the permission, which
    // differs because the two loads read different files, and the memory cap. What remains can be
    // compared element by element, with an added "-dFIXEDMEDIA" expected at the end.
    const auto withoutInput = [](std::vector<std::string> elements) {
        std::erase_if(elements, [](const std::string& e) {
            return e.rfind("--permit-file-read=", 0) == 0 || e == kDefaultMemoryCap;
        });
        return elements;
    };
    const std::string plain = file("plain.ps", false);
    const std::string origin = "<< /BeginPage { pop -18 -36 translate } bind >> setpagedevice\n";
    const std::string originAndSelection =
        "<< /BeginPage { dup 2 ge { quit } if pop -18 -36 translate } bind /EndPage { 0 eq { 2 "
        "lt } { pop false } ifelse } bind >> setpagedevice\n";
    struct Case {
        const char* name;
        std::string comments;
        int32_t format, flags, pages;
        // True when the load itself has to add "-dFIXEDMEDIA". It stays false when the caller
        // already set the flag, because the comparison vector then contains the element.
        bool extraFixedMedia;
        std::string procedures; // run before the file
    };
    // A reversed box gives the same corner as the ordered one, (18, 36). The origin procedure is
    // expected when the box is off the origin, the file is not EPS and the caller has not fixed
    // the media; in the other cases the file is run alone.
    const Case cases[] = {
        {"box off the origin", "%%BoundingBox: 18 36 577 806\n", kFormatPostScript, 0, 1, true,
         origin},
        {"... and a later page", "%%BoundingBox: 18 36 577 806\n", kFormatPostScript, 0, 3, true,
         originAndSelection},
        {"reversed box", "%%BoundingBox: 577 806 18 36\n", kFormatPostScript, 0, 1, true, origin},
        {"box in the trailer",
         "%%BoundingBox: (atend)\n%%EndComments\n%%Trailer\n"
         "%%BoundingBox: 18 36 577 806\n",
         kFormatPostScript, 0, 1, true, origin},
        {"medium without a box", "%%DocumentMedia: A5 420 595 0 () ()\n", kFormatPostScript, 0, 1,
         true, ""},
        {"medium, fixed media", "%%DocumentMedia: A5 420 595 0 () ()\n", kFormatPostScript,
         kRenderFlagFixedMedia, 1, false, ""},
        {"box off the origin, fixed media", "%%BoundingBox: 18 36 577 806\n", kFormatPostScript,
         kRenderFlagFixedMedia, 1, false, ""},
        {"EPS off the origin: its crop", "%%BoundingBox: 18 36 577 806\n", kFormatEps, 0, 1, false,
         ""},
        {"box at the origin", "%%BoundingBox: 0 0 595 842\n%%DocumentMedia: A4 595 842 0 () ()\n",
         kFormatPostScript, 0, 1, false, ""},
        {"no comments", "", kFormatPostScript, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ps = scratch_.file("placed.ps");
        writeFile(ps, "%!PS-Adobe-3.0\n" + c.comments + "showpage\n");
        reset_();
        // The comparison vector comes from a real load of a file without comments, with the same
        // format, flags and bitmap size. Differences that remain are then due to the comments of
        // the placed file.
        LoadSetup before(plain, c.format, 24, 559, 770, 72);
        before.request()->options.renderFlags = c.flags;
        ASSERT_EQ(loadPostScriptPage(before.request()), 1);
        // Has to be read before the next load starts, because that start replaces the recorded
        // vector.
        std::vector<std::string> expected = withoutInput(arguments());
        if (c.extraFixedMedia) {
            expected.push_back("-dFIXEDMEDIA");
        }
        reset_();
        set("pages", c.pages);
        LoadSetup load(ps, c.format, 24, 559, 770, 72);
        load.request()->options.renderFlags = c.flags;
        load.info()->totalPages = c.pages;
        // With several pages the second is asked for, so that the selection and the origin have to
        // share one procedure.
        load.info()->pageNumber = c.pages > 1 ? 2 : 1;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        EXPECT_EQ(withoutInput(arguments()), expected);
        std::vector<std::string> runsExpected;
        if (!c.procedures.empty()) {
            runsExpected.push_back(c.procedures);
        }
        runsExpected.push_back("(" + ps + ") run\n");
        EXPECT_EQ(runs(), runsExpected);
    }
}

TEST_F(FakeInterpreter, CallbackTableAndCallOrder) {
    const std::string ps = file("page.ps", false);
    LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    // The table reports its own size, which depends on the pointer width: three integers and ten
    // pointers are 12 + 40 = 52 bytes on 32 bits, and 12, padded to 16, + 80 = 96 bytes on 64
    // bits. A field added to the table changes both numbers.
    const std::string table = sizeof(void*) == 4 ? "callbacks:52:1.0" : "callbacks:96:1.0";
    EXPECT_EQ(
        log(),
        "new " + table +
            " init open presize size preclose close open presize size run page exit preclose close "
            "delete ");
    // Closing the device dropped its display record.
    ASSERT_NE(lastDevice(), nullptr);
    // The instance that held this device is deleted by now. The pointer serves as a lookup key
    // alone and must not be followed.
    EXPECT_EQ(findDisplayImage(interpreterCallerHandle(), lastDevice()), nullptr);
}

TEST_F(FakeInterpreter, OnePageDeliveredBottomRowFirstWithRowFlags) {
    const std::string ps = file("page.ps", false);
    set("pages", 2); // a second page is ignored
    LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    const auto& rows = load.recorder.rows;
    ASSERT_EQ(rows.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].index, i);
        // Each row carries 3, the first adds 4 and the last adds 8. For ten rows that gives 7 for
        // row 0, 3 for rows 1 to 8 and 11 for row 9.
        EXPECT_EQ(rows[i].flags, 3 | (i == 0 ? 4 : 0) | (i == 9 ? 8 : 0));
        // Raster row i (0 = bottom) lands on the bitmap row i from the bottom.
        const uint8_t* stored = kernelBitmapRowAt(load.bitmap(), 9 - i);
        // Twenty pixels of 3 bytes are 60 bytes, while a raster row is padded to 64. The pattern
        // tells rows and bytes apart: row 2, byte 10 is 62 + 70 + 1 = 133.
        for (int32_t k = 0; k < 60; ++k) {
            ASSERT_EQ(stored[k], (i * 31 + k * 7 + 1) & 255) << "row " << i << " byte " << k;
        }
    }
    RenderState* state = currentRenderState();
    // The flag is back at 0 after the load, so that the next load on this thread can deliver its
    // page.
    EXPECT_EQ(state->pageDelivered, 0);
    EXPECT_EQ(state->deliveryRows, 10);
    EXPECT_EQ(state->imageWidth, 20);
    EXPECT_EQ(state->imageBitCount, 24);
}

TEST_F(FakeInterpreter, WithoutAPageThePrecloseOfTheStopDelivers) {
    const std::string ps = file("page.ps", false);
    set("pages", 0);
    LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    ASSERT_EQ(load.recorder.rows.size(), 10u); // once, not at the preclose of initialisation
    // Delivery from preclose leaves the same state behind as delivery from the page callback.
    EXPECT_EQ(currentRenderState()->pageDelivered, 0);
}

// A PDF run that draws no page fails with the damaged-file code, whatever
// its run result; what the interpreter reported stays readable on the
// thread.
TEST_F(FakeInterpreter, PdfWithoutAPageFails) {
    const std::string pdf = file("page.pdf", true);
    set("pages", 0);
    set("error_message", 1);
    // These run results are accepted when a page was drawn, so the failure here comes from the
    // missing page and not from the result.
    for (const int run : {0, -101, -12}) {
        SCOPED_TRACE(run);
        set("run_result", run);
        LoadSetup load(pdf, kFormatPdf, 24, 612, 792, 72);
        EXPECT_EQ(loadPdfPage(load.request()), kResultDamaged);
        char message[64] = {};
        // The two writes are joined by their given lengths, 15 + 25 = 40. Reading either one up to
        // its terminator would bring in the words behind its length and give a larger count.
        EXPECT_EQ(lastInterpreterMessage(message, sizeof message), 40);
        EXPECT_STREQ(message, "   **** Error: Cannot decrypt PDF file.\n");
    }
    // Each rendering starts with an empty message; a short buffer gets a cut,
    // terminated copy.
    set("pages", 1);
    LoadSetup load(pdf, kFormatPdf, 24, 612, 792, 72);
    ASSERT_EQ(loadPdfPage(load.request()), 1);
    char cut[8];
    // The result is the number of characters copied, not the length of the whole message: an
    // 8-byte buffer holds 7 of the 40 and the terminator.
    EXPECT_EQ(lastInterpreterMessage(cut, sizeof cut), 7);
    EXPECT_STREQ(cut, "   ****");
    set("error_message", 0);
    // The same request is loaded again without an error message. The old text must be gone, or it
    // would be taken for a report on this load.
    ASSERT_EQ(loadPdfPage(load.request()), 1);
    EXPECT_EQ(lastInterpreterMessage(cut, sizeof cut), 0);
    EXPECT_STREQ(cut, "");
    EXPECT_EQ(lastInterpreterMessage(nullptr, 8), -1);
}

TEST_F(FakeInterpreter, SingleRowDeliveryHasAllFlags) {
    const std::string ps = file("page.ps", false);
    LoadSetup load(ps, kFormatPostScript, 24, 20, 1, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    ASSERT_EQ(load.recorder.rows.size(), 1u);
    // A single row is first and last at once: 3 + 4 + 8 = 15.
    EXPECT_EQ(load.recorder.rows[0].flags, 15);
}

TEST_F(FakeInterpreter, StopOnRowFiveEndsTheLoadWithTheKernelCode) {
    const std::string ps = file("page.ps", false);
    for (const long pages : {1L, 0L}) {
        SCOPED_TRACE(pages == 1 ? "from the page callback" : "from preclose");
        set("pages", pages);
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        load.recorder.stopAt = 5;
        EXPECT_EQ(loadPostScriptPage(load.request()), kRowCallbackStop);
        // The row that asks for the stop has itself been recorded, so rows 0 to 5 make six. No
        // further row may follow, whether the page callback or the preclose was delivering.
        ASSERT_EQ(load.recorder.rows.size(), 6u);
        EXPECT_EQ(load.recorder.rows.back().index, 5);
    }
    // The PDF path gives the same code.
    const std::string pdf = file("page.pdf", true);
    set("pages", 1);
    LoadSetup load(pdf, kFormatPdf, 24, 20, 10, 72);
    load.recorder.stopAt = 5;
    EXPECT_EQ(loadPdfPage(load.request()), kRowCallbackStop);
    EXPECT_EQ(load.recorder.rows.size(), 6u);
}

TEST_F(FakeInterpreter, OtherRowCallbackFailuresBecomeDamaged) {
    const std::string ps = file("page.ps", false);
    LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
    // Any refusal other than the stop code is not passed through to the caller. The lambda
    // captures nothing, which is what lets it serve as a plain function pointer.
    load.request()->rowCallback = [](FileInfo*, KernelBitmap*, uint8_t*, int32_t, int32_t, int32_t,
                                     void*) -> int32_t { return -5; };
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultDamaged);
}

TEST_F(FakeInterpreter, NarrowerAndWiderBitmaps) {
    const std::string ps = file("page.ps", false);
    set("width", 12);
    set("height", 4);
    set("page_width", 12);
    set("page_height", 4);
    for (const int32_t width : {10, 14}) {
        SCOPED_TRACE(width);
        LoadSetup load(ps, kFormatPostScript, 24, width, 4, 72);
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        ASSERT_EQ(load.recorder.rows.size(), 4u);
        const int32_t line = load.bitmap()->bytesPerLine;
        // The raster has 12 pixels, 36 bytes. Ten pixels give a bitmap line of 32 bytes, all
        // filled from the raster; fourteen give 44, where bytes 36 to 43 have no source and must
        // be white.
        const int32_t copied = std::min(line, 36);
        for (const RowRecord& row : load.recorder.rows) {
            for (int32_t k = 0; k < copied; ++k) {
                ASSERT_EQ(row.bytes[k], (row.index * 31 + k * 7 + 1) & 255);
            }
            for (int32_t k = copied; k < line; ++k) {
                ASSERT_EQ(row.bytes[k], 255) << "byte " << k;
            }
        }
    }
}

// Every row of the bitmap is delivered: a raster shorter than the bitmap
// (a landscape page on a portrait bitmap) leaves the rows above it white,
// where they once kept what the bitmap held (black).
TEST_F(FakeInterpreter, TallerAndShorterRasters) {
    const std::string ps = file("page.ps", false);
    set("page_width", 8);
    for (const int32_t rasterHeight : {30, 10}) {
        SCOPED_TRACE(rasterHeight);
        set("page_height", rasterHeight);
        // The device starts at the bitmap's 20 rows and takes its new height just before the page.
        // The delivery must go by the size announced last, not by the first one.
        LoadSetup load(ps, kFormatPostScript, 24, 8, 20, 72);
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        ASSERT_EQ(load.recorder.rows.size(), 20u);
        EXPECT_EQ(load.recorder.rows.back().flags & 8, 8);
        // The bottom of the page is kept.
        EXPECT_EQ(kernelBitmapRowAt(load.bitmap(), 19)[0], 1);
        // Rows count from the top here. With a raster of 10 rows on a bitmap of 20, rows 0 to 9
        // are the uncovered ones; with 30 raster rows the top is cut off and nothing is uncovered.
        for (int32_t y = 0; rasterHeight < 20 && y < 20 - rasterHeight; ++y) {
            for (int32_t k = 0; k < 24; ++k) {
                ASSERT_EQ(kernelBitmapRowAt(load.bitmap(), y)[k], 255) << "row " << y;
            }
        }
    }
}

// What the raster does not cover is white at every depth: a bitmap wider
// and taller than the raster gets white pixels beside and above it in the
// palette's own index of white (0 at 1 bit, where 255 was black).
TEST_F(FakeInterpreter, OutsideTheRasterIsWhiteAtEveryDepth) {
    const std::string ps = file("page.ps", false);
    set("page_width", 5);
    set("page_height", 3);
    struct Case {
        int32_t bitsPerPixel;
        uint32_t expectedWhite; // the pixel value of white
    };
    for (const Case& c : {Case{1, 0}, Case{4, 15}, Case{8, formatWhiteByte(kDisplayFormatNative8)},
                          Case{16, 0x7FFF}, Case{24, 0xFFFFFF}, Case{32, 0xFFFFFF}}) {
        SCOPED_TRACE(c.bitsPerPixel);
        LoadSetup load(ps, kFormatPostScript, c.bitsPerPixel, 12, 6, 72);
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        ASSERT_EQ(load.recorder.rows.size(), 6u);
        const auto pixel = [&](int32_t x, int32_t y) -> uint32_t {
            const uint8_t* row = kernelBitmapRowAt(load.bitmap(), y);
            const int32_t bits = c.bitsPerPixel;
            // Below 8 bits the leftmost pixel sits in the highest bits of its byte. At 4 bits,
            // pixel 5 starts at bit 20: byte 2, shifted right by 8 - 4 - 4 = 0, which is the low
            // half.
            if (bits < 8) {
                const int32_t bit = x * bits;
                return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            }
            uint32_t value = 0;
            // At 32 bits the fourth byte holds no colour and is left out, so white is 0xFFFFFF as
            // it is at 24 bits. At 16 bits the top bit is masked away below for the same reason.
            for (int32_t k = 0; k < std::min(bits / 8, 3); ++k) {
                value |= uint32_t{row[x * (bits / 8) + k]} << (8 * k);
            }
            return bits == 16 ? value & 0x7FFF : value;
        };
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                // The raster is anchored at the bottom left, and y counts from the top, so its
                // three rows are bitmap rows 3 to 5.
                const bool raster = y >= 3 && x < 5; // bottom left 5 x 3
                if (!raster) {
                    ASSERT_EQ(pixel(x, y), c.expectedWhite) << x << "," << y;
                }
            }
        }
    }
}

// A device size far beyond the bitmap is refused and nothing is delivered;
// a size within the bound is delivered trimmed to the bitmap. A stride
// shorter than a row of pixels describes no raster: nothing is read.
TEST_F(FakeInterpreter, RastersBeyondTheBitmapAreRefused) {
    const std::string ps = file("page.ps", false);
    struct Case {
        long width, height, raster;
        Result result;
        size_t rows;
    };
    // The second case is one pixel wide and very tall, so a check of the width alone would let it
    // through. The third, 2000 by 2000, is within the bound and is cut to the bitmap's 100 rows.
    // In the last, 12 pixels of 24 bits need 36 bytes and the stride gives 35.
    for (const Case& c :
         {Case{2100, 2100, 0, kResultInvalidRequest, 0},
          Case{1, 4200000, 0, kResultInvalidRequest, 0}, Case{2000, 2000, 0, kResultOk, 100},
          Case{12, 100, 35, kResultDamaged, 0}}) {
        SCOPED_TRACE(c.width);
        reset_();
        set("page_width", c.width);
        set("page_height", c.height);
        if (c.raster != 0) {
            set("raster", c.raster);
        }
        LoadSetup load(ps, kFormatPostScript, 24, 100, 100, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), c.result);
        EXPECT_EQ(load.recorder.rows.size(), c.rows);
        const bool refused = c.result == kResultInvalidRequest;
        // The size is noted for a refusal alone. The short stride fails for another reason and
        // must leave both fields at 0, as must the accepted case.
        EXPECT_EQ(currentRenderState()->refusedWidth, refused ? c.width : 0);
        EXPECT_EQ(currentRenderState()->refusedHeight, refused ? c.height : 0);
    }
}

TEST_F(FakeInterpreter, PaletteRequestsReduceTwentyFourBitRows) {
    const std::string ps = file("page.ps", false);
    set("width", 16);
    set("height", 3);
    for (const int32_t bits : {8, 4}) {
        SCOPED_TRACE(bits);
        LoadSetup load(ps, kFormatPostScript, bits, 16, 3, 72);
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        const uint8_t* palette = kernelBitmapPaletteEntries(load.bitmap());
        const uint32_t format = bits == 8 ? kDisplayFormatNative8 : kDisplayFormatNative4;
        for (int32_t i = 0; i < formatColorCount(format); ++i) {
            // The bitmap keeps a palette entry as blue, green, red and a fourth byte, the reverse
            // of the order in PALETTEENTRY, hence the offsets 2, 1 and 0.
            const PALETTEENTRY e = displayPaletteColor(format, i);
            ASSERT_EQ(palette[4 * i + 2], e.peRed);
            ASSERT_EQ(palette[4 * i + 1], e.peGreen);
            ASSERT_EQ(palette[4 * i], e.peBlue);
        }
        for (int32_t r = 0; r < 3; ++r) {
            const uint8_t* row = kernelBitmapRowAt(load.bitmap(), 2 - r);
            for (int32_t x = 0; x < 16; ++x) {
                const auto byte = [&](int k) {
                    return static_cast<uint8_t>((r * 31 + k * 7 + 1) & 255);
                };
                // Raster pixels are stored blue first. Pixel 1 of row 0 is bytes 3 to 5 with the
                // values 22, 29 and 36, so red is 36, green 29 and blue 22. Swapping the ends
                // would pick a different palette entry.
                const uint8_t expected =
                    nearestPaletteIndex(bits, byte(3 * x + 2), byte(3 * x + 1), byte(3 * x));
                // At 4 bits two pixels share a byte, the even one in the high half.
                const uint8_t index =
                    bits == 8 ? row[x] : (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
                ASSERT_EQ(index, expected) << "row " << r << " pixel " << x;
            }
        }
    }
}

// The fake fills its rows to the end of their padding; what lies beyond the
// last pixel reaches the kernel cleared, as the interpreter leaves it
// unwritten.
TEST_F(FakeInterpreter, OneBitRowsKeepTheirLastPixelsAndNothingBeyond) {
    const std::string ps = file("page.ps", false);
    set("width", 36);
    set("height", 2);
    LoadSetup load(ps, kFormatPostScript, 1, 36, 2, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    // Thirty-six pixels take 4.5 bytes, and the line is rounded up to a multiple of 4.
    EXPECT_EQ(load.bitmap()->bytesPerLine, 8);
    const uint8_t* row = kernelBitmapRowAt(load.bitmap(), 1); // raster row 0
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(row[k], (k * 7 + 1) & 255);
    }
    // Byte 4 of the pattern is 4 * 7 + 1 = 29, or 0x1D. Its high half belongs to the last four
    // pixels and stays, its low half is beyond the image and is cleared, which leaves 0x10.
    EXPECT_EQ(row[4], 29 & 0xF0); // pixels 33 to 36 in the high half
    for (int k = 5; k < 8; ++k) {
        EXPECT_EQ(row[k], 0) << "padding byte " << k;
    }
    const uint8_t* palette = kernelBitmapPaletteEntries(load.bitmap());
    EXPECT_EQ(palette[0], 255); // index 0 white
    EXPECT_EQ(palette[4], 0);   // index 1 black
}

TEST_F(FakeInterpreter, TwentyFourBitPaddingReachesTheKernelCleared) {
    const std::string ps = file("page.ps", false);
    set("width", 5);
    set("height", 3);
    LoadSetup load(ps, kFormatPostScript, 24, 5, 3, 72);
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    ASSERT_EQ(load.bitmap()->bytesPerLine, 16);
    for (int32_t y = 0; y < 3; ++y) {
        const uint8_t* row = kernelBitmapRowAt(load.bitmap(), y);
        const int32_t r = 2 - y;
        for (int k = 0; k < 15; ++k) {
            ASSERT_EQ(row[k], (r * 31 + k * 7 + 1) & 255) << "row " << r << " byte " << k;
        }
        EXPECT_EQ(row[15], 0) << "row " << r;
    }
}

TEST_F(FakeInterpreter, AcceptedRunResults) {
    const std::string pdf = file("page.pdf", true);
    const std::string ps = file("page.ps", false);
    // Each of these runs draws its page, so the outcome rests on the run result alone. The two
    // paths differ: -20 and -8 pass for PDF but not for PostScript, and -21 the other way round.
    const std::vector<std::pair<int, int32_t>> pdfCases = {{0, 1},      {-101, 1},   {-1780, 1},
                                                           {-12, 1},    {-20, 1},    {-8, 1},
                                                           {-21, -728}, {-22, -728}, {-1, -728}};
    const std::vector<std::pair<int, int32_t>> psCases = {
        {0, 1}, {-101, 1}, {-1780, 1}, {-21, 1}, {-12, 1}, {-20, -728}, {-8, -728}, {-22, -728}};
    for (const auto& [run, expected] : pdfCases) {
        set("run_result", run);
        LoadSetup load(pdf, kFormatPdf, 24, 612, 792, 72);
        EXPECT_EQ(loadPdfPage(load.request()), expected) << "PDF run result " << run;
    }
    for (const auto& [run, expected] : psCases) {
        set("run_result", run);
        LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), expected) << "PostScript run result " << run;
    }
}

TEST_F(FakeInterpreter, StartFailures) {
    const std::string ps = file("page.ps", false);
    {
        set("new_result", -100);
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), kResultNoInterpreter);
        // When no instance was created there is nothing to exit or delete, so the log ends after
        // the first call.
        EXPECT_EQ(log(), "new ");
        EXPECT_EQ(currentRenderState()->instanceStarted, 0);
    }
    reset_();
    {
        set("init_result", -15);
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), kResultNoInterpreter);
        // A failed init still leaves an instance that has to be stopped. No preclose or close
        // appears between exit and delete, since the device was not opened.
        EXPECT_NE(log().find("init exit delete"), std::string::npos) << log();
    }
    reset_();
    {
        // A fatal start gives -1, and the instance is stopped so that the
        // next load works.
        set("init_result", -25);
        LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
        EXPECT_EQ(loadPostScriptPage(load.request()), kResultNoMemory);
        EXPECT_NE(log().find("init exit delete"), std::string::npos) << log();
        EXPECT_EQ(currentRenderState()->instanceStarted, 0);
        set("init_result", 0);
        LoadSetup next(ps, kFormatPostScript, 24, 20, 10, 72);
        EXPECT_EQ(loadPostScriptPage(next.request()), 1);
    }
}

TEST_F(FakeInterpreter, BindingAndInstanceStates) {
    RenderState* state = currentRenderState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(bindInterpreter(state), 0);
    void* library = state->libraryHandle;
    ASSERT_NE(library, nullptr);
    // Binding again is harmless: it reports success and keeps the library already loaded.
    EXPECT_EQ(bindInterpreter(state), 0);
    EXPECT_EQ(state->libraryHandle, library);
    EXPECT_EQ(stopInterpreter(state), -1); // bound, not started
    EXPECT_EQ(log(), "");

    set("init_result", -15);
    char program[] = "pdffilter";
    char* arguments[] = {program, nullptr};
    EXPECT_EQ(startInterpreter(state, 1, arguments), -15);
    // The state counts as started even though init failed, because the instance exists. Until it
    // is stopped, another start is turned down with -1.
    EXPECT_EQ(state->instanceStarted, 1);
    EXPECT_EQ(startInterpreter(state, 1, arguments), -1);
    EXPECT_EQ(stopInterpreter(state), 0);
    EXPECT_EQ(state->instanceStarted, 0);
    set("init_result", 0);
    EXPECT_EQ(startInterpreter(state, 1, arguments), 0);
    EXPECT_EQ(stopInterpreter(state), 0);
    EXPECT_EQ(state->libraryHandle, library); // still loaded after the stop
}

TEST_F(FakeInterpreter, UnusableRequests) {
    const std::string ps = file("page.ps", false);
    LoadSetup load(ps, kFormatPostScript, 24, 20, 10, 72);
    load.request()->options.xResolution = 0;
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultInvalidRequest);
    EXPECT_EQ(loadPdfPage(load.request()), kResultInvalidRequest);
    load.request()->options.xResolution = 72;
    // The name has 304 characters, more than the load accepts. The string must outlive the load
    // calls, as the request holds just a pointer to it.
    const std::string longName = "/" + std::string(300, 'a') + ".ps";
    load.request()->fileName = longName.c_str();
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultInvalidRequest);
    load.request()->fileName = nullptr;
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultNoFileName);
    EXPECT_EQ(loadPdfPage(load.request()), kResultNoFileName);
    // The empty log shows that each of these requests was turned down before an instance was
    // created.
    EXPECT_EQ(log(), "");
}

TEST_F(FakeInterpreter, PdfPageZeroIsWrittenBackAsOne) {
    const std::string pdf = file("page.pdf", true);
    LoadSetup load(pdf, kFormatPdf, 24, 612, 792, 72);
    load.options()->pageNumber = 0;
    ASSERT_EQ(loadPdfPage(load.request()), 1);
    EXPECT_EQ(load.options()->pageNumber, 1);
}

class FakeInterpreterWithoutExit : public FakeInterpreter {
  protected:
    // Replaces the base SetUp and does not call it: that one would already have created the
    // "PdfDll32.dll" link, and creating it a second time would fail.
    void SetUp() override {
        connectRenderState();
        useLibrary(FAKE_GS_WITHOUT_EXIT_PATH);
    }
};

TEST_F(FakeInterpreterWithoutExit, BindingFailsAndLeavesNothing) {
    RenderState* state = currentRenderState();
    EXPECT_EQ(bindInterpreter(state), -1);
    EXPECT_EQ(state->libraryHandle, nullptr);
    // Reads the entry points as a row of pointers. One missing export must leave these slots
    // empty, including those whose names were found, so that nothing points into the unloaded
    // library.
    const auto* entries = reinterpret_cast<const void* const*>(&state->entryPoints);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(entries[i], nullptr) << i;
    }
    const std::string ps = file("page.ps", false);
    const std::string pdf = file("page.pdf", true);
    LoadSetup psLoad(ps, kFormatPostScript, 24, 20, 10, 72);
    // The same failed binding is reported with a different code by each path.
    EXPECT_EQ(loadPostScriptPage(psLoad.request()), kResultNoInterpreterPs);
    LoadSetup pdfLoad(pdf, kFormatPdf, 24, 20, 10, 72);
    EXPECT_EQ(loadPdfPage(pdfLoad.request()), kResultNoInterpreter);
}

} // namespace

// An interpreter that polls while it interprets is stopped at the deadline:
// the load gives the stop with its words, the instance is gone, and the
// thread's next load renders.
TEST_F(FakeInterpreter, DeadlineStopsAPollingInterpreter) {
    const std::string ps = file("endless.ps", false);
    RenderState* state = currentRenderState();
    ASSERT_NE(state, nullptr);
    setLoadLimits(state, 300, 262144);
    set("run_polls", 100000); // a hundred seconds of interpreting
    const auto start = std::chrono::steady_clock::now();
    {
        LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
        // The inner block ends this object together with the load, before another one is made for
        // the next load on the same state.
        const LimitedLoad limited(state);
        EXPECT_EQ(loadPostScriptPage(load.request()), kResultLoadStopped);
        // The interrupted run returns before its page callback, but the exit still calls preclose.
        // That call must deliver nothing here, unlike after a run that ended normally without a
        // page.
        EXPECT_TRUE(load.recorder.rows.empty());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Allows a second beyond the 0.3 s limit for starting, stopping and a busy machine. Without
    // the stop, the polls would sleep for at least 100 seconds.
    EXPECT_LT(seconds, 0.3 + 1.0);
    EXPECT_NE(log().find("interrupted"), std::string::npos);
    EXPECT_NE(log().find("exit preclose close delete"), std::string::npos) << log();
    EXPECT_EQ(arguments().back(), "-K262144");
    char message[kInterpreterMessageBytes];
    ASSERT_GT(lastInterpreterMessage(message, sizeof message), 0);
    // Searching backwards from position 0 can match at the start alone, so this tests the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(std::string(message).rfind("the load was stopped after 0.3 s", 0), 0u) << message;

    set("run_polls", 5);
    LoadSetup again(ps, kFormatPostScript, 24, 612, 792, 72);
    const LimitedLoad limited(state);
    EXPECT_EQ(loadPostScriptPage(again.request()), 1);
    EXPECT_EQ(again.recorder.rows.size(), 792u);

    // The interpreter refuses to start with a cap whose bytes overflow its
    // long (2 GiB on 32-bit builds): a larger one is given as the largest.
    setLoadLimits(state, 0, UINT32_MAX);
    EXPECT_EQ(loadPostScriptPage(again.request()), 1);
    // The cap is in kilobytes, so the largest one is the largest long divided by 1024. With a
    // 32-bit long that is 2097151; with a 64-bit long the quotient exceeds UINT32_MAX, and the
    // requested value is passed unchanged. The 64-bit comparison keeps both from wrapping.
    EXPECT_EQ(arguments().back(),
              "-K" + std::to_string(std::min<uint64_t>(UINT32_MAX, uint64_t{LONG_MAX} / 1024)));
}

// A cancel from another thread stops the running load; one made while no
// load runs is not kept for the next.
TEST_F(FakeInterpreter, CancelFromAnotherThread) {
    const std::string ps = file("endless.ps", false);
    RenderState* state = currentRenderState();
    ASSERT_NE(state, nullptr);
    const uint32_t token = loadCancelToken(state);
    ASSERT_NE(token, 0u);
    // The token belongs to the state and does not change between calls, so another thread can be
    // given it before a load begins.
    EXPECT_EQ(token, loadCancelToken(state));
    EXPECT_EQ(cancelLoad(token), 0); // nothing runs
    EXPECT_EQ(cancelLoad(token + 1), kResultInvalidRequest.code());
    set("run_polls", 100000);
    std::atomic<int32_t> cancelled{0};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A cancel made before the load is running returns 0 and has no effect, so it is repeated
        // until one returns 1, which means that it reached a running load.
        while (cancelled.load() != 1) {
            cancelled.store(cancelLoad(token));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Result loaded = kResultOk;
    {
        LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
        const LimitedLoad limited(state);
        loaded = loadPostScriptPage(load.request());
    }
    // Joining here ensures that no later cancel from this thread can hit the next load, and that
    // its last result is settled before the checks.
    canceller.join();
    EXPECT_EQ(loaded, kResultLoadStopped);
    char message[kInterpreterMessageBytes];
    ASSERT_GT(lastInterpreterMessage(message, sizeof message), 0);
    EXPECT_EQ(std::string(message).rfind("the load was cancelled", 0), 0u) << message;
    // Another cancel after the end finds nothing running. The load below must then render
    // normally, which shows that the request was not stored.
    EXPECT_EQ(cancelLoad(token), 0);

    set("run_polls", 5);
    LoadSetup again(ps, kFormatPostScript, 24, 612, 792, 72);
    const LimitedLoad limited(state);
    EXPECT_EQ(loadPostScriptPage(again.request()), 1);
}
