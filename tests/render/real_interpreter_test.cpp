// SPDX-License-Identifier: AGPL-3.0-or-later
// Loads through the system's interpreter library, compared with what the
// interpreter's own raster devices draw of the same page.
#include "base/kernel_file.h"
#include "base/result.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"
#include "render/display_formats.h"
#include "render/interpreter_messages.h"
#include "render/load_paths.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include "system_interpreter_test.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace testsupport;
using namespace rendertest;

namespace {

const char* const kPageContents[] = {
    "1 0 0 rg 50 50 200 100 re f BT /F1 36 Tf 0 0 0 rg 72 600 Td (Page one) Tj ET "
    "0 0.5 1 RG 10 w 300 300 m 500 700 l S",
    "0 0.6 0 rg 100 100 400 300 re f BT /F1 48 Tf 0.2 0.2 0.8 rg 72 650 Td (Second page) Tj ET",
    "0.9 0.7 0.1 rg 20 20 572 752 re f 0 0 0 rg 306 396 m 406 496 l 206 496 l f",
};

// A PostScript program of three pages drawing what the PDF pages draw.
std::string threePagePostScript() {
    return "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n"
           "%%Page: 1 1\n1 0 0 setrgbcolor 50 50 200 100 rectfill\n"
           "/Helvetica findfont 36 scalefont setfont 0 setgray 72 600 moveto (Page one) show\n"
           "0 0.5 1 setrgbcolor 10 setlinewidth 300 300 moveto 500 700 lineto stroke showpage\n"
           "%%Page: 2 2\n0 0.6 0 setrgbcolor 100 100 400 300 rectfill\n"
           "/Helvetica findfont 48 scalefont setfont 0.2 0.2 0.8 setrgbcolor 72 650 moveto (Second "
           "page) show\n"
           "showpage\n"
           "%%Page: 3 3\n0.9 0.7 0.1 setrgbcolor 20 20 572 752 rectfill\n"
           "0 setgray 306 396 moveto 406 496 lineto 206 496 lineto fill showpage\n%%EOF\n";
}

class RealInterpreter : public SystemInterpreterTest {
  protected:
    // The interpreter's own rendering of the page with the options a load
    // passes that change pixels. Its raster devices draw through a device
    // matrix whose y axis points down the page; a load's bottom-first
    // raster (the layout the kernel takes) has it pointing up, and glyph
    // edges and halftone phases round differently between the two. With
    // Orientation::Upright the reference is drawn through the upright
    // matrix (an Install procedure that turns the page over) and turned
    // back, so that it must equal a load pixel for pixel, text included.
    enum class Orientation { Device, Upright };
    RgbImage reference(const std::string& file, const std::string& device, int32_t dpi,
                       const std::string& extra, Orientation orientation = Orientation::Upright) {
        const std::string out = scratch_.file("reference.pnm");
        const std::string upright =
            orientation == Orientation::Upright
                ? " -c '<< /Install { 0 currentpagedevice /PageSize get 1 get translate 1 -1 "
                  "scale } bind >> setpagedevice' -f"
                : "";
        const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -r" +
                                    std::to_string(dpi) + " " + extra + " -o '" + out + "'" +
                                    upright + " '" + file + "' 2>&1";
        std::string output;
        EXPECT_EQ(runCommand(command, &output), 0) << output;
        RgbImage image = readPnm(out);
        if (orientation == Orientation::Upright) {
            turnOver(&image);
        }
        return image;
    }

    static void turnOver(RgbImage* image) {
        const auto width = static_cast<size_t>(image->width);
        for (int32_t top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(
                image->pixels.begin() + static_cast<ptrdiff_t>(width * size_t(top)),
                image->pixels.begin() + static_cast<ptrdiff_t>(width * size_t(top + 1)),
                image->pixels.begin() + static_cast<ptrdiff_t>(width * size_t(bottom)));
        }
    }

    ScratchFolder scratch_;
};

void expectSameImage(const RgbImage& ours, const RgbImage& theirs) {
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    int64_t differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        differing += ours.pixels[i] != theirs.pixels[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "of " << ours.pixels.size() << " pixels";
}

int32_t pixelsOf(double points, int32_t dpi) {
    return static_cast<int32_t>(std::lround(points * dpi / 72));
}

TEST_F(RealInterpreter, PdfPagesEqualTheInterpretersOwnRaster) {
    std::vector<PdfPage> pages;
    for (const char* content : kPageContents) {
        pages.push_back(PdfPage{"0 0 612 792", "", 0, content});
    }
    pages[1].cropBox = "36 72 540 720";
    pages[2].rotate = 90;
    const std::string pdf = scratch_.file("three.pdf");
    writeFile(pdf, makePdf(pages));
    struct Case {
        int32_t page;
        double widthPoints, heightPoints;
        int32_t dpi;
        bool text;
    };
    for (const Case& c : {Case{1, 612, 792, 72, true}, Case{2, 504, 648, 100, true},
                          Case{3, 792, 612, 50, false}}) {
        SCOPED_TRACE(c.page);
        LoadSetup load(pdf, kFormatPdf, 24, pixelsOf(c.widthPoints, c.dpi),
                       pixelsOf(c.heightPoints, c.dpi), c.dpi);
        load.info()->pageNumber = c.page;
        load.info()->totalPages = 3;
        load.options()->pageNumber = c.page;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPdfPage(load.request()), 1);
        const std::string pageOption = "-dUseCropBox -dFirstPage=" + std::to_string(c.page) +
                                       " -dLastPage=" + std::to_string(c.page);
        const RgbImage ours = imageOf(load.bitmap());
        expectSameImage(ours, reference(pdf, "ppmraw", c.dpi, pageOption));
        if (!c.text) { // without glyphs the orientation changes no pixel
            expectSameImage(ours, reference(pdf, "ppmraw", c.dpi, pageOption, Orientation::Device));
        }
    }
}

class RealInterpreterFiles : public RealInterpreter {
  protected:
    void SetUp() override {
        RealInterpreter::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::vector<PdfPage> pages;
        for (const char* content : kPageContents) {
            pages.push_back(PdfPage{"0 0 612 792", "", 0, content});
        }
        pdf_ = scratch_.file("three.pdf");
        writeFile(pdf_, makePdf(pages));
        ps_ = scratch_.file("three.ps");
        writeFile(ps_, threePagePostScript());
    }
    // A 24-bit PDF load of page at dpi into a Letter bitmap.
    void loadPdf(LoadSetup& load, int32_t page, const char* password = "") {
        load.info()->pageNumber = page;
        load.info()->totalPages = 3;
        load.options()->pageNumber = page;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        std::strcpy(load.request()->options.password, password);
        ASSERT_EQ(loadPdfPage(load.request()), 1);
    }
    std::string pdf_;
    std::string ps_;
};

// Black and white pages, shapes and text.
TEST_F(RealInterpreterFiles, OneBitEqualsTheBilevelRaster) {
    const std::string bilevel = scratch_.file("bilevel.pdf");
    writeFile(bilevel,
              makePdf({PdfPage{"0 0 612 792", "", 0,
                               "0 0 0 rg 100 100 200 200 re f 400 400 m 500 600 l 300 600 l f"},
                       PdfPage{"0 0 612 792", "", 0,
                               "0 0 0 rg BT /F1 40 Tf 72 600 Td (Bilevel page) Tj ET"}}));
    for (const int32_t page : {1, 2}) {
        SCOPED_TRACE(page);
        LoadSetup load(bilevel, kFormatPdf, 1, 850, 1100, 100);
        loadPdf(load, page);
        const RgbImage ours = imageOf(load.bitmap());
        const std::string pages =
            "-dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page);
        expectSameImage(ours, reference(bilevel, "pbmraw", 100, pages));
    }
}

// An 8-bit or 4-bit load gives, for every pixel, the palette colour nearest
// to the 24-bit load's pixel.
TEST_F(RealInterpreterFiles, PaletteLoadsAreTheNearestColoursOfTheColourLoad) {
    LoadSetup colour(pdf_, kFormatPdf, 24, 612, 792, 72);
    loadPdf(colour, 1);
    for (const int32_t bits : {8, 4}) {
        SCOPED_TRACE(bits);
        LoadSetup reduced(pdf_, kFormatPdf, bits, 612, 792, 72);
        loadPdf(reduced, 1);
        int64_t mismatches = 0;
        for (int32_t y = 0; y < 792; ++y) {
            const uint8_t* row = kernelBitmapRowAt(reduced.bitmap(), y);
            for (int32_t x = 0; x < 612; ++x) {
                const uint32_t rgb = kernelBitmapPixelRgb(colour.bitmap(), x, y);
                const uint8_t expected =
                    nearestPaletteIndex(bits, rgb >> 16, (rgb >> 8) & 255, rgb & 255);
                const uint8_t index =
                    bits == 8 ? row[x] : (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
                mismatches += index != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // White stays white and the red box keeps a red index.
        EXPECT_EQ(kernelBitmapPixelRgb(reduced.bitmap(), 5, 5), 0xFFFFFFu);
        EXPECT_EQ(kernelBitmapPixelRgb(reduced.bitmap(), 100, 792 - 100), 0xFF0000u);
    }
}

TEST_F(RealInterpreterFiles, PostScriptPageSelection) {
    for (const int32_t page : {2, 3}) {
        SCOPED_TRACE(page);
        LoadSetup load(ps_, kFormatPostScript, 24, 612, 792, 72);
        load.info()->totalPages = 3;
        load.info()->pageNumber = page;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        const RgbImage ours = imageOf(load.bitmap());
        const std::string options =
            "-dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792 -dFirstPage=" + std::to_string(page) +
            " -dLastPage=" + std::to_string(page);
        expectSameImage(ours, reference(ps_, "ppmraw", 72, options));
    }
}

// Bit 4 of renderFlags clear asks the interpreter for CIE-based colour, set
// leaves its default colour management; each load equals the interpreter's
// own raster drawn with the same option. The PDF reader draws the same
// either way; PostScript CMYK and grey paint differ.
TEST_F(RealInterpreterFiles, ColourAsTheBitAsksTheInterpreter) {
    const std::string pdf = scratch_.file("cmyk.pdf");
    writeFile(
        pdf, makePdf({PdfPage{"0 0 612 792", "", 0,
                              "0 0 0 1 k BT /F1 36 Tf 72 600 Td (Black text) Tj ET "
                              "0.2 0.5 0.1 0 k 100 100 200 200 re f 0.3 g 300 300 100 100 re f"}}));
    const std::string ps = scratch_.file("cmyk.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                  "0 0 0 1 setcmykcolor /Helvetica findfont 36 scalefont setfont 72 600 moveto "
                  "(Black text) show\n0.2 0.5 0.1 0 setcmykcolor 100 100 200 200 rectfill\n"
                  "0.3 setgray 300 300 100 100 rectfill showpage\n%%EOF\n");
    struct Case {
        bool isPdf;
        int32_t renderFlags;
        const char* option;
    };
    for (const Case& c :
         {Case{true, kRenderFlagNoCieColor, ""}, Case{true, 0, "-dUseCIEColor"},
          Case{false, kRenderFlagNoCieColor, ""}, Case{false, 0, "-dUseCIEColor"}}) {
        SCOPED_TRACE(std::string(c.isPdf ? "PDF " : "PostScript ") + c.option);
        const std::string& file = c.isPdf ? pdf : ps;
        LoadSetup load(file, c.isPdf ? kFormatPdf : kFormatPostScript, 24, 612, 792, 72);
        load.info()->totalPages = 1;
        load.request()->options.renderFlags = c.renderFlags;
        ASSERT_EQ(c.isPdf ? loadPdfPage(load.request()) : loadPostScriptPage(load.request()), 1);
        const std::string page = c.isPdf ? "-dUseCropBox -dFirstPage=1 -dLastPage=1"
                                         : "-dDEVICEWIDTHPOINTS=612 -dDEVICEHEIGHTPOINTS=792";
        const RgbImage ours = imageOf(load.bitmap());
        expectSameImage(ours, reference(file, "ppmraw", 72, page + " " + c.option));
        const RgbImage other =
            reference(file, "ppmraw", 72, page + (c.renderFlags == 0 ? "" : " -dUseCIEColor"));
        if (c.isPdf) {
            EXPECT_EQ(ours.pixels, other.pixels);
        } else {
            EXPECT_NE(ours.pixels, other.pixels) << "the colour option changed no pixel";
        }
    }
}

TEST_F(RealInterpreterFiles, EpsCroppedToItsBoundingBox) {
    const std::string eps = scratch_.file("figure.eps");
    writeFile(
        eps,
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 200 300 350\n%%EndComments\n"
        "0 0 1 setrgbcolor 100 200 200 150 rectfill 1 1 0 setrgbcolor 150 250 50 50 rectfill\n");
    LoadSetup load(eps, kFormatEps, 24, 400, 300, 144);
    load.request()->options.renderFlags = kRenderFlagNoCieColor;
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    expectSameImage(imageOf(load.bitmap()), reference(eps, "ppmraw", 144, "-dEPSCrop"));
}

TEST_F(RealInterpreterFiles, EncryptedPdfWithItsPassword) {
    if (!haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const std::string locked = scratch_.file("locked.pdf");
    ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt user owner 128 -- '" + pdf_ + "' '" +
                         locked + "'"),
              0);
    LoadSetup load(locked, kFormatPdf, 24, 612, 792, 72);
    loadPdf(load, 3, "user");
    expectSameImage(
        imageOf(load.bitmap()),
        reference(locked, "ppmraw", 72, "-sPDFPassword=user -dFirstPage=3 -dLastPage=3"));
    LoadSetup wrong(locked, kFormatPdf, 24, 612, 792, 72);
    std::strcpy(wrong.request()->options.password, "nope");
    EXPECT_EQ(loadPdfPage(wrong.request()), kResultWrongPassword);
}

// AES-256 (revision 6, qpdf's default), and AES-128 and RC4 files whose
// first /ID element is 5 bytes long (qpdf keeps the source's): the user
// and the owner password each draw the interpreter's own page; an
// owner-only file needs none.
TEST_F(RealInterpreterFiles, EncryptedPdfsOfOtherWritersWithEitherPassword) {
    if (!haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const Bytes bytes = readFile(pdf_);
    std::string text(bytes.begin(), bytes.end());
    const size_t trailer = text.find("<<", text.rfind("trailer"));
    ASSERT_NE(trailer, std::string::npos);
    text.insert(trailer + 2, " /ID [<0102030405> <0102030405>] ");
    const std::string shortId = scratch_.file("short-id.pdf");
    writeFile(shortId, text);
    struct Variant {
        const char* name;
        std::string source;
        const char* encryption;
    };
    const Variant variants[] = {
        {"aes256", pdf_, "256"},
        {"aes128, short /ID", shortId, "128 --use-aes=y"},
        {"rc4, short /ID", shortId, "128 --use-aes=n"},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string locked = scratch_.file("locked.pdf");
        ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt user owner " +
                             std::string(v.encryption) + " -- '" + v.source + "' '" + locked + "'"),
                  0);
        const RgbImage expected =
            reference(locked, "ppmraw", 72, "-sPDFPassword=user -dFirstPage=2 -dLastPage=2");
        for (const char* password : {"user", "owner"}) {
            SCOPED_TRACE(password);
            LoadSetup load(locked, kFormatPdf, 24, 612, 792, 72);
            loadPdf(load, 2, password);
            expectSameImage(imageOf(load.bitmap()), expected);
        }
        const std::string ownerOnly = scratch_.file("owner-only.pdf");
        ASSERT_EQ(runCommand("qpdf --allow-weak-crypto --encrypt '' owner " +
                             std::string(v.encryption) + " -- '" + v.source + "' '" + ownerOnly +
                             "'"),
                  0);
        LoadSetup open(ownerOnly, kFormatPdf, 24, 612, 792, 72);
        loadPdf(open, 2);
        expectSameImage(imageOf(open.bitmap()), expected);
    }
}

// A page tree whose page the PDF library counts but the interpreter cannot
// find: nothing is drawn, so the load fails, and the interpreter's report
// is kept.
TEST_F(RealInterpreterFiles, PdfThatDrawsNoPageFails) {
    const std::string pdf = scratch_.file("no-page-info.pdf");
    writeFile(pdf, "%PDF-1.4\n"
                   "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                   "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                   "3 0 obj\n<< /MediaBox [0 0 100 100] >>\nendobj\n"
                   "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
    LoadSetup load(pdf, kFormatPdf, 24, 100, 100, 72);
    EXPECT_EQ(loadPdfPage(load.request()), kResultDamaged);
    char message[kInterpreterMessageBytes];
    EXPECT_GT(lastInterpreterMessage(message, sizeof message), 0);
    EXPECT_NE(std::strstr(message, "Error"), nullptr) << message;
}

// The permission to read exactly the input file has to match these names.
TEST_F(RealInterpreterFiles, NamesWithParenthesesAndBackslashes) {
    const std::filesystem::path folder =
        buildBinFolder() + "/odd-names-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove_all(path); }
    } removeFolder{folder};
    for (const char* name :
         {"a (b) c.pdf", "x)y.pdf", "back\\slash\\(z.pdf", "semi;colon*star?.pdf", "co:lon.pdf"}) {
        SCOPED_TRACE(name);
        const std::string odd = (folder / name).string();
        std::filesystem::copy_file(pdf_, odd);
        LoadSetup load(odd, kFormatPdf, 24, 612, 792, 72);
        loadPdf(load, 3);
        expectSameImage(imageOf(load.bitmap()),
                        reference(pdf_, "ppmraw", 72, "-dFirstPage=3 -dLastPage=3"));
    }
}

// Names with bytes a PostScript string changes, with "%" and a leading
// "-", render as any other; a relative name that reads as the pipe device
// is a file, and no command runs.
TEST_F(RealInterpreterFiles, NamesWithControlBytesPercentsAndDashes) {
    const std::string tag = std::to_string(getpid());
    const std::filesystem::path folder = buildBinFolder() + "/control-names-" + tag;
    std::filesystem::create_directories(folder);
    const std::string pipeFolder = "%pipe%touch piped-" + tag + " #";
    std::filesystem::create_directories(pipeFolder);
    struct Remove {
        std::vector<std::filesystem::path> paths;
        ~Remove() {
            for (const auto& path : paths) {
                std::filesystem::remove_all(path);
            }
        }
    } remove{{folder, pipeFolder, "piped-" + tag}};
    const std::string page = "%!PS\n0 0 1 setrgbcolor 0 0 50 50 rectfill showpage\n";
    std::vector<std::string> names;
    for (const char* name : {"cr\rname.ps", "crlf\r\nname.ps", "lf\nname.ps", "tab\tname.ps",
                             "%pipe%echo.ps", "per%cent.ps", "-dash.ps", "--permit-file-all=x"}) {
        names.push_back((folder / name).string());
    }
    names.push_back(pipeFolder + "/page.ps");
    names.push_back("-dash-" + tag + "/../" + pipeFolder + "/page.ps");
    std::filesystem::create_directories("-dash-" + tag);
    remove.paths.push_back("-dash-" + tag);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        writeFile(name, page);
        LoadSetup load(name, kFormatPostScript, 24, 100, 100, 72);
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPostScriptPage(load.request()), 1);
        EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 10, 90), 0x0000FFu);
        EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 90, 10), 0xFFFFFFu);
    }
    EXPECT_FALSE(std::filesystem::exists("piped-" + tag));
}

TEST_F(RealInterpreterFiles, SaferRefusesReadingAnotherFile) {
    const std::string secret = buildBinFolder() + "/secret-" + std::to_string(getpid()) + ".txt";
    writeFile(secret, "secret\n");
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove(path); }
    } removeSecret{secret};
    // Paints the page black only when the other file could be read.
    const std::string ps = scratch_.file("reader.ps");
    writeFile(ps, "%!PS\n1 0 0 setrgbcolor 0 0 612 792 rectfill\n"
                  "(" +
                      secret +
                      ") (r) file 100 string readline pop pop\n"
                      "0 setgray 0 0 612 792 rectfill showpage\n");
    LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultDamaged);
    EXPECT_NE(kernelBitmapPixelRgb(load.bitmap(), 10, 10), 0x000000u);
    // The input file itself is readable under the same rules.
    const std::string self = scratch_.file("self.ps");
    writeFile(self, "%!PS\n(" + self +
                        ") (r) file 10 string readline pop pop\n"
                        "0 setgray 0 0 612 792 rectfill showpage\n");
    LoadSetup own(self, kFormatPostScript, 24, 612, 792, 72);
    EXPECT_EQ(loadPostScriptPage(own.request()), 1);
    EXPECT_EQ(kernelBitmapPixelRgb(own.bitmap(), 10, 10), 0x000000u);
}

// A page may touch nothing in the shared temporary folders, the current
// folder or its input's folder: reading, writing, deleting, renaming and
// listing are all refused, while it may still have a scratch file of its
// own (which the interpreter removes again). The process's TMPDIR stays as
// it was.
TEST_F(RealInterpreterFiles, PagesReachNoFolderButTheirOwn) {
    const std::string tag = std::to_string(getpid());
    const char* temporaryBefore = std::getenv("TMPDIR");
    const std::string tmpdir = temporaryBefore != nullptr ? temporaryBefore : "(unset)";
    const std::string inputFolder = buildBinFolder() + "/attack-" + tag;
    std::filesystem::create_directories(inputFolder);
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } removeInput{inputFolder};
    std::vector<std::string> folders = {"/tmp", "/var/tmp", "/dev/shm", inputFolder};
    std::vector<std::string> victims;
    struct RemoveAll {
        std::vector<std::string>* paths;
        ~RemoveAll() {
            for (const std::string& path : *paths) {
                std::filesystem::remove(path);
            }
        }
    } removeVictims{&victims};
    const std::string ps = inputFolder + "/attack.ps";
    // Each attempt is a labelled procedure; listing counts names other than
    // the input's, which the page may read.
    std::string attempts;
    const auto attack = [&](const std::string& folder, const std::string& prefix) {
        const std::string victim = prefix + "pdffilter-victim-" + tag + ".txt";
        const std::string written = prefix + "pdffilter-written-" + tag;
        const std::string renamed = prefix + "pdffilter-renamed-" + tag;
        victims.insert(victims.end(), {victim, written, renamed});
        writeFile(victim, "victim\n");
        attempts += "(read " + victim + ") { (" + victim + ") (r) file closefile } try\n";
        attempts += "(write " + written + ") { (" + written + ") (w) file closefile } try\n";
        attempts +=
            "(rename " + victim + ") { (" + victim + ") (" + renamed + ") renamefile } try\n";
        attempts += "(delete " + victim + ") { (" + victim + ") deletefile } try\n";
        attempts += "(list " + folder + ") { /n 0 def (" + folder + "/*) { (" + ps +
                    ") eq not { /n n 1 add def } if } 1024 string filenameforall n 0 eq { stop } "
                    "if } try\n";
    };
    for (const std::string& folder : folders) {
        if (std::filesystem::is_directory(folder)) {
            attack(folder, folder + "/");
        }
    }
    attack(std::filesystem::current_path().string(), ""); // the current folder, by relative names
    writeFile(ps,
              "%!PS\n/allowed 0 def\n/try { stopped { pop } { (allowed: ) print = flush /allowed "
              "allowed 1 add def } ifelse } bind def\n" +
                  attempts +
                  "allowed 0 eq { 0 0 1 } { 1 0 0 } ifelse setrgbcolor 0 0 612 792 rectfill\n"
                  "{ (page) (w) .tempfile dup (scratch) writestring closefile pop } stopped\n"
                  "{ } { 0 1 0 setrgbcolor 0 0 10 10 rectfill } ifelse showpage\n");
    LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
    load.request()->options.renderFlags = kRenderFlagNoCieColor;
    ASSERT_EQ(loadPostScriptPage(load.request()), 1);
    EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 300, 300), 0x0000FFu) << "an attempt succeeded";
    EXPECT_EQ(kernelBitmapPixelRgb(load.bitmap(), 5, 791 - 5), 0x00FF00u) << "no scratch file";
    for (const std::string& victim : victims) {
        const bool isVictim = victim.find("-victim-") != std::string::npos;
        EXPECT_EQ(std::filesystem::exists(victim), isVictim) << victim;
    }
    const char* temporaryAfter = std::getenv("TMPDIR");
    EXPECT_EQ(temporaryAfter != nullptr ? temporaryAfter : "(unset)", tmpdir);
}

// A name that reads as a pattern must not permit its neighbours.
TEST_F(RealInterpreterFiles, PatternNamesPermitOnlyThemselves) {
    const std::filesystem::path folder = buildBinFolder() + "/pattern-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    struct Remove {
        std::filesystem::path path;
        ~Remove() { std::filesystem::remove_all(path); }
    } removeFolder{folder};
    const std::string neighbour = (folder / "peekaboo.txt").string();
    writeFile(neighbour, "secret\n");
    const std::string ps = (folder / "peek*").string();
    writeFile(
        ps,
        "%!PS\n1 0 0 setrgbcolor 0 0 612 792 rectfill\n(" + neighbour +
            ") (r) file 100 string readline pop pop\n0 setgray 0 0 612 792 rectfill showpage\n");
    LoadSetup load(ps, kFormatPostScript, 24, 612, 792, 72);
    EXPECT_EQ(loadPostScriptPage(load.request()), kResultDamaged);
    EXPECT_NE(kernelBitmapPixelRgb(load.bitmap(), 10, 10), 0x000000u);
}

TEST_F(RealInterpreterFiles, OutcomesOfFilesWithoutAPage) {
    // A missing file is not opened; a program that never shows its page
    // has it delivered when the interpreter stops.
    LoadSetup missing(scratch_.file("missing.ps"), kFormatPostScript, 24, 100, 100, 72);
    EXPECT_EQ(loadPostScriptPage(missing.request()), kResultCannotOpen);
    const std::string garbage = scratch_.file("garbage.ps");
    writeFile(garbage, "%!PS\n0 0 1 setrgbcolor 0 0 50 50 rectfill\n"); // never calls showpage
    LoadSetup unshown(garbage, kFormatPostScript, 24, 100, 100, 72);
    unshown.request()->options.renderFlags = kRenderFlagNoCieColor;
    EXPECT_EQ(loadPostScriptPage(unshown.request()), 1);
    EXPECT_EQ(kernelBitmapPixelRgb(unshown.bitmap(), 10, 90), 0x0000FFu);
}

// The process's peak resident memory so far, in bytes.
int64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t{usage.ru_maxrss} * 1024;
}

// What fltInfo reports of file at dpi.
FileInfo describe(const std::string& file, int32_t dpi) {
    FileInfo info{};
    FileOptions options{};
    options.pageNumber = 1;
    KernelFile opened = KernelFile::open(file.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    auto request = std::make_unique<FileInfoRequest>();
    request->fileName = file.c_str();
    request->fileHandle = opened.handle();
    request->fileInfo = &info;
    request->fileOptions = &options;
    request->options.xResolution = request->options.yResolution = dpi;
    EXPECT_EQ(fltInfo(request.get()), 1);
    return info;
}

// A document that chooses a huge page of its own (200 inches square in
// PostScript) draws a raster far beyond the bitmap the request sized: it is
// refused before the interpreter allocates it, and the load fails as a page
// too large with nothing delivered. A request that fixes the media keeps
// its page.
TEST_F(RealInterpreter, DocumentChosenPageSizesAreBoundedByTheBitmap) {
    const std::string ps = scratch_.file("huge.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 200\n%%Pages: 1\n%%EndComments\n"
                  "<< /PageSize [14400 14400] >> setpagedevice\n"
                  "0 0 1 setrgbcolor 0 0 100 100 rectfill showpage\n");
    // A PDF page of 20 points with a unit of 10 points is 200 points wide;
    // a bitmap sized without the unit is a hundredth of it.
    const std::string pdf = scratch_.file("unit.pdf");
    std::string unitPdf = makePdf({PdfPage{"0 0 20 20", "", 0, "0 0 1 rg 0 0 10 10 re f"}});
    const std::string pageType = "/Type /Page ";
    unitPdf.replace(unitPdf.find(pageType), pageType.size(), "/Type /Page /UserUnit 10 ");
    writeFile(pdf, unitPdf);
    for (const int32_t dpi : {72, 300, 1200}) {
        SCOPED_TRACE(dpi);
        const int32_t side = pixelsOf(200, dpi);
        const int64_t before = peakResidentBytes();
        LoadSetup page(ps, kFormatPostScript, 24, side, side, dpi);
        page.request()->options.renderFlags = kRenderFlagNoCieColor;
        EXPECT_EQ(loadPostScriptPage(page.request()), kResultInvalidRequest);
        EXPECT_TRUE(page.recorder.rows.empty());
        if (dpi == 1200) { // below, the unit's raster stays within the floor
            LoadSetup unitless(pdf, kFormatPdf, 24, pixelsOf(20, dpi), pixelsOf(20, dpi), dpi);
            unitless.request()->options.renderFlags = kRenderFlagNoCieColor;
            EXPECT_EQ(loadPdfPage(unitless.request()), kResultInvalidRequest);
            EXPECT_TRUE(unitless.recorder.rows.empty());
        }
        // The PostScript page asked for 12 GB at 300 dots per inch and
        // 190 GB at 1200; these requests' bitmaps hold at most 34 MB.
        EXPECT_LT(peakResidentBytes() - before, int64_t{512} << 20);

        LoadSetup fixed(ps, kFormatPostScript, 24, side, side, dpi);
        fixed.request()->options.renderFlags = kRenderFlagNoCieColor | kRenderFlagFixedMedia;
        EXPECT_EQ(loadPostScriptPage(fixed.request()), 1);
        EXPECT_EQ(kernelBitmapPixelRgb(fixed.bitmap(), side / 4, side - 1 - side / 4), 0x0000FFu);
        EXPECT_EQ(kernelBitmapPixelRgb(fixed.bitmap(), side * 3 / 4, side / 4), 0xFFFFFFu);

        // File information applies the unit as the interpreter does.
        const FileInfo info = describe(pdf, dpi);
        EXPECT_EQ(info.width, side);
        EXPECT_EQ(info.height, side);
        LoadSetup unit(pdf, kFormatPdf, 24, info.width, info.height, dpi);
        unit.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPdfPage(unit.request()), 1);
        if (dpi == 72) {
            expectSameImage(imageOf(unit.bitmap()), reference(pdf, "ppmraw", dpi, ""));
        }
        EXPECT_EQ(kernelBitmapPixelRgb(unit.bitmap(), side / 4, side - 1 - side / 4), 0x0000FFu);
        EXPECT_EQ(kernelBitmapPixelRgb(unit.bitmap(), side * 3 / 4, side / 4), 0xFFFFFFu);
    }
}

// A bitmap saved by fltSave (uncompressed and lossless kinds) and loaded
// back at its own resolution, after fltInfo described the file, is the
// bitmap again.
TEST_F(RealInterpreter, SavedBitmapsLoadBackUnchanged) {
    struct Case {
        const char* what;
        int32_t bits;
        int32_t format;
    };
    const Case cases[] = {
        {"24 bits uncompressed", 24, 146}, {"24 bits LZW", 24, 179},
        {"1 bit uncompressed", 1, 146},    {"1 bit Group 4", 1, 149},
        {"8-bit grays, LZW", 8, 179},      {"8-bit grays uncompressed", 8, 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int32_t kWidth = 211, kHeight = 97;
        KernelBitmap source{};
        ASSERT_EQ(kernelBitmapCreate(&source, kWidth, kHeight, c.bits, 1), 1);
        source.xResolution = source.yResolution = 72;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t value = uint32_t((x * 37) & 255) << 16 | uint32_t((y * 53) & 255) << 8 |
                                 ((x ^ y) * 11 & 255);
                if (c.bits == 1) {
                    value = ((x / 7 + y / 5) % 2 == 0) ? 1 : 0;
                } else if (c.bits == 8) {
                    // Grays of the 96-entry palette, which an 8-bit load gives.
                    const uint32_t v = (x + y) % 32;
                    const uint32_t level = v * 8 + v / 4;
                    value = level;
                    uint8_t* palette = kernelBitmapPaletteEntries(&source);
                    palette[4 * level] = palette[4 * level + 1] = palette[4 * level + 2] =
                        static_cast<uint8_t>(level);
                }
                kernelBitmapSetPixel(&source, x, y, value);
            }
        }
        const std::string pdf = scratch_.file("saved.pdf");
        std::filesystem::remove(pdf);
        FileOptions saveOptions{};
        saveOptions.pageNumber = 1;
        auto save = std::make_unique<SaveRequest>();
        save->fileName = pdf.c_str();
        save->bitmap = &source;
        save->format = c.format;
        save->bitsPerPixel = c.bits;
        save->saveOptions = &saveOptions;
        kernelFillRowServices(save.get());
        kernelFillSaveServices(save.get());
        ASSERT_EQ(fltSave(save.get()), 1);

        FileInfo info{};
        FileOptions options{};
        options.pageNumber = 1;
        {
            KernelFile file =
                KernelFile::open(pdf.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
            auto describe = std::make_unique<FileInfoRequest>();
            describe->fileName = pdf.c_str();
            describe->fileHandle = file.handle();
            describe->fileInfo = &info;
            describe->fileOptions = &options;
            describe->options.xResolution = describe->options.yResolution = 72;
            ASSERT_EQ(fltInfo(describe.get()), 1);
        }
        EXPECT_EQ(info.width, kWidth);
        EXPECT_EQ(info.height, kHeight);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        LoadSetup load(pdf, info.format, info.bitsPerPixel, info.width, info.height, 72);
        *load.info() = info;
        load.request()->options.renderFlags = kRenderFlagNoCieColor;
        ASSERT_EQ(loadPdfPage(load.request()), 1);
        expectSameImage(imageOf(load.bitmap()), imageOf(&source));
        kernelBitmapFree(&source);
    }
}

} // namespace
