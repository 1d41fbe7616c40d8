// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter render over many pages: command lines with the files, exit
// codes and messages they give; the pixels of several worker processes
// against one and against single-page renderings; standard input and
// output; the writers' formats as outside readers see them.
#include "kernel/images/image_files.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace testsupport;
using namespace rendertest;

namespace {

namespace fs = std::filesystem;

// Pages that differ from each other in text and shapes.
std::string pdfOfPages(int count) {
    std::vector<PdfPage> pages;
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        pages.push_back(PdfPage{"0 0 612 792", "", 0,
                                "BT /F1 40 Tf 72 " + std::to_string(700 - 20 * i) + " Td (Page " +
                                    n + ") Tj ET 0 0." + std::to_string(i % 10) + " 1 rg " +
                                    std::to_string(30 * i) + " 100 120 90 re f"});
    }
    return makePdf(pages);
}

std::string postScriptOfPages(int count) {
    std::string ps =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: " + std::to_string(count) +
        "\n%%EndComments\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        ps += "%%Page: " + n + " " + n + "\n/Helvetica findfont 40 scalefont setfont 72 " +
              std::to_string(700 - 20 * i) + " moveto (Page " + n + ") show 0." + n +
              " 0.2 0.6 setrgbcolor " + std::to_string(40 * i) + " 100 120 90 rectfill showpage\n";
    }
    return ps + "%%EOF\n";
}

class RenderPages : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("gs")) {
            GTEST_SKIP() << "gs is not installed";
        }
        pdf_ = scratch_.file("doc.pdf");
        writeFile(pdf_, pdfOfPages(3));
        ps_ = scratch_.file("doc.ps");
        writeFile(ps_, postScriptOfPages(3));
        out_ = scratch_.file("out");
        fs::create_directories(out_);
        temporary_ = scratch_.file("tmp");
        fs::create_directories(temporary_);
    }
    // Runs pdffilter in the output folder; stdout and stderr of the command
    // are kept apart when stdoutFile is given.
    int pdffilter(const std::string& arguments, std::string* output,
                  const std::string& stdoutFile = "") {
        const std::string source = sourceFolder() + "/tests/render/";
        const std::string command =
            "cd '" + out_ + "' && TMPDIR='" + temporary_ + "' ASAN_OPTIONS=suppressions=" + source +
            "interpreter_suppressions.txt LSAN_OPTIONS=use_tls=0:suppressions=" + source +
            "interpreter_leaks.txt '" + buildBinFolder() + "/pdffilter' " + arguments +
            (stdoutFile.empty() ? " 2>&1" : " 2>&1 > '" + stdoutFile + "'");
        return runCommand(command, output);
    }
    std::set<std::string> outputFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    void clearOutput() {
        fs::remove_all(out_);
        fs::create_directories(out_);
    }
    std::string out(const std::string& name) const { return out_ + "/" + name; }

    ScratchFolder scratch_;
    std::string pdf_;
    std::string ps_;
    std::string out_;
    std::string temporary_;
};

TEST_F(RenderPages, CommandLines) {
    writeFile(scratch_.file("twelve.pdf"), pdfOfPages(12));
    writeFile(scratch_.file("password.txt"), "secret\n");
    const std::string doc = "'" + pdf_ + "'";
    const std::string twelve = "'" + scratch_.file("twelve.pdf") + "'";
    struct Case {
        std::string arguments;
        int status;
        std::string message; // part of what the command prints; empty: nothing
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"render " + doc + " -o out.png --dpi 10", 0, "", {"out-1.png", "out-2.png", "out-3.png"}},
        {"render " + twelve + " -o out.ppm --dpi 5 --pages 1,9-10,12",
         0,
         "",
         {"out-01.ppm", "out-09.ppm", "out-10.ppm", "out-12.ppm"}},
        {"render " + doc + " -o 'p%03d.pgm' --pages 2- --dpi 10", 0, "", {"p002.pgm", "p003.pgm"}},
        {"render " + doc + " -o one.png --pages 2 --dpi 10", 0, "", {"one.png"}},
        {"render --first=2 --last 3 --dpi=10 -o f-%d.tif -j 2 -- " + doc,
         0,
         "",
         {"f-2.tif", "f-3.tif"}},
        {"render " + doc + " -o 'x%d.jpg' --pages 3 --quality 50 -r 10", 0, "", {"x3.jpg"}},
        {"render " + doc + " -o '100%%-%d.png' --last 1 -r 10", 0, "", {"100%-1.png"}},
        {"render " + doc + " -o m.png --mono --pages 1 -r 10 --password-file '" +
             scratch_.file("password.txt") + "'",
         0,
         "",
         {"m.png"}},
        {"render " + doc + " -o x.png --pages 4",
         1,
         "there is no page 4: the file has 3 pages",
         {}},
        {"render " + doc + " -o x.png --pages 0",
         1,
         "there is no page 0: the file has 3 pages",
         {}},
        {"render " + doc + " -o x.png --first 5", 1, "there is no page 5", {}},
        {"render " + doc + " -o x.png --pages 2-1", 2, "'2-1' is not a page", {}},
        {"render " + doc + " -o x.png --bogus", 2, "unknown option --bogus", {}},
        {"render " + doc + " -o x.png -Z", 2, "unknown option -Z", {}},
        {"render " + doc + " -o x.png --dpi 0x64", 2, "--dpi needs X or XxY", {}},
        {"render " + doc + " -o x.png --dpi +72", 2, "--dpi needs X or XxY", {}},
        {"render " + doc + " -o x.png --dpi 65536", 2, "from 1 to 65535", {}},
        {"render " + doc + " -o x.png --pa 2", 2, "ambiguous option --pa (--pages, --page", {}},
        {"render " + doc + " -o x.png --dpi=10 --no-such=3", 2, "unknown option --no-such", {}},
        {"render " + doc + " -o x.png -j 0", 2, "--jobs needs a whole number from 1 to 1024", {}},
        {"render " + doc + " -o x.png --timeout 1e3", 2, "--timeout needs a number of seconds", {}},
        {"render " + doc + " -o x.png --quality 101",
         2,
         "--quality needs a whole number from 1 to 100",
         {}},
        {"render " + doc + " -o x.png --bits 2", 2, "--bits needs 1, 4, 8, 16, 24 or 32", {}},
        {"render " + doc + " -o x.png --gray --mono", 2, "exclude each other", {}},
        {"render " + doc + " -o x.bmp", 2, "no image extension", {}},
        {"render " + doc + " -o 'a%s.png'", 2, "not %d", {}},
        {"render " + doc + " -o 'a%d%d.png'", 2, "only one page number", {}},
        {"render " + doc + " -o - --format png", 2, "several pages go to standard output", {}},
        {"render " + doc + " -o x.png --password-env PDFFILTER_TEST_UNSET", 2, "is not set", {}},
        {"render " + doc + " " + doc + " -o x.png", 2, "one too many", {}},
        {"render " + doc + " -o",
         2,
         "-o needs a value\n(pdffilter render --help shows the options)",
         {}},
        {"render '" + scratch_.file("missing.pdf") + "' -o x.png",
         1,
         "missing.pdf: No such file or directory",
         {}},
        {"render " + doc + " -o x.png --dpi 10000 --pages 1",
         1,
         "page too large: 85000 x 110000 pixels (page 1 at 10000 x 10000 dpi",
         {}},
        // One number syntax: a leading zero is decimal, not octal.
        {"render " + doc + " -o 'z-%d.ppm' --dpi 010 --pages 0002", 0, "", {"z-2.ppm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        clearOutput();
        std::string output;
        EXPECT_EQ(pdffilter(c.arguments, &output), c.status) << output;
        if (c.message.empty()) {
            EXPECT_EQ(output, "");
        } else {
            EXPECT_NE(output.find(c.message), std::string::npos) << output;
        }
        EXPECT_EQ(outputFiles(), c.files);
        for (const std::string& name : c.files) {
            KernelBitmap bitmap{};
            EXPECT_EQ(kernelImageRead(out(name).c_str(), &bitmap), 1) << name;
            kernelBitmapFree(&bitmap);
        }
    }
    // The last case's page: --dpi 010 is ten dots per inch, a Letter page 85
    // pixels wide.
    EXPECT_EQ(readPnm(out("z-2.ppm")).width, 85);
    // Without --dpi, the resolution of info: 150 dots per inch.
    std::string output;
    ASSERT_EQ(pdffilter("render " + doc + " --pages 1 -o default.ppm", &output), 0) << output;
    EXPECT_EQ(readPnm(out("default.ppm")).width, 1275);
    std::string help;
    EXPECT_EQ(pdffilter("render --help", &help, scratch_.file("help.txt")), 0);
    EXPECT_EQ(help, ""); // nothing on stderr
    EXPECT_EQ(readTextFile(scratch_.file("help.txt")).rfind("usage: pdffilter render", 0), 0u);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(RenderPages, WorkersGiveThePixelsOfOneWorkerAndOfSinglePages) {
    writeFile(scratch_.file("seven.pdf"), pdfOfPages(7));
    writeFile(scratch_.file("five.ps"), postScriptOfPages(5));
    for (const auto& [file, pages] :
         {std::pair{scratch_.file("seven.pdf"), 7}, std::pair{scratch_.file("five.ps"), 5}}) {
        SCOPED_TRACE(file);
        clearOutput();
        std::string output;
        ASSERT_EQ(pdffilter("render '" + file + "' -r 30 -o 'one-%d.ppm' -j 1", &output), 0)
            << output;
        ASSERT_EQ(pdffilter("render '" + file + "' -r 30 -o 'many-%d.ppm' -j 3", &output), 0)
            << output;
        for (int page = 1; page <= pages; ++page) {
            const std::string n = std::to_string(page);
            ASSERT_EQ(
                pdffilter("render '" + file + "' -r 30 -o 'single-%d.ppm' --pages " + n, &output),
                0)
                << output;
            const Bytes one = readFile(out("one-" + n + ".ppm"));
            EXPECT_FALSE(one.empty());
            EXPECT_EQ(readFile(out("many-" + n + ".ppm")), one) << "page " << n;
            EXPECT_EQ(readFile(out("single-" + n + ".ppm")), one) << "page " << n;
            if (page > 1) {
                EXPECT_NE(readFile(out("one-" + std::to_string(page - 1) + ".ppm")), one);
            }
        }
    }
}

TEST_F(RenderPages, StandardInputAndOutput) {
    std::string output;
    ASSERT_EQ(pdffilter("render '" + pdf_ + "' -r 20 -o 'f-%d.ppm'", &output), 0) << output;
    Bytes pages;
    for (const char* page : {"1", "2", "3"}) {
        const Bytes bytes = readFile(out(std::string("f-") + page + ".ppm"));
        pages.insert(pages.end(), bytes.begin(), bytes.end());
    }
    // Several pages as one PNM stream, in page order, read from a pipe.
    EXPECT_EQ(pdffilter("render - -r 20 -o - --format ppm -j 4 < '" + pdf_ + "'", &output,
                        scratch_.file("stream.ppm")),
              0)
        << output;
    EXPECT_EQ(readFile(scratch_.file("stream.ppm")), pages);
    // One page of a pipe's PostScript as TIFF to a pipe.
    EXPECT_EQ(pdffilter("render - -r 20 --pages 2 -o - --format tiff < '" + ps_ + "' | cat",
                        &output, scratch_.file("page.tif")),
              0)
        << output;
    KernelBitmap bitmap{};
    ASSERT_EQ(kernelImageRead(scratch_.file("page.tif").c_str(), &bitmap), 1);
    EXPECT_EQ(bitmap.width, 170);
    kernelBitmapFree(&bitmap);
    // The spooled copy of standard input never outlives the command.
    EXPECT_TRUE(fs::is_empty(temporary_));
    EXPECT_EQ(pdffilter("render - -o x.png < /dev/null", &output), 1);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

// The filter keeps what the interpreter reported (fltLastMessage); the
// worker shows it when a page fails, and the result code only with -v.
TEST_F(RenderPages, AFailedPageSaysWhatTheInterpreterSaid) {
    // A page that the PDF library counts but the interpreter cannot find.
    const std::string pdf = scratch_.file("no-page.pdf");
    writeFile(pdf, "%PDF-1.4\n"
                   "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                   "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                   "3 0 obj\n<< /MediaBox [0 0 100 100] >>\nendobj\n"
                   "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
    std::string output;
    EXPECT_EQ(pdffilter("render '" + pdf + "' -r 10 -o p.png", &output), 1);
    EXPECT_NE(output.find("rendering pages 1 to 1 failed: the PDF cannot be read"),
              std::string::npos)
        << output;
    // One line, its white space runs made single spaces.
    EXPECT_NE(output.find(": the interpreter said: **** Error: "), std::string::npos) << output;
    EXPECT_EQ(output.find("   **** Error"), std::string::npos) << output;
    EXPECT_EQ(output.find(" gave "), std::string::npos) << output;
    EXPECT_EQ(pdffilter("-v render '" + pdf + "' -r 10 -o p.png", &output), 1);
    EXPECT_NE(output.find("(fltLoadRange gave -728)"), std::string::npos) << output;
    EXPECT_TRUE(outputFiles().empty());
}

// What the interpreter prints goes to its process's standard output; with
// "-o -" that is where the image goes, and no byte of its text may land there.
TEST_F(RenderPages, InterpreterTextNeverReachesTheImageOnStandardOutput) {
    // A PDF whose cross-reference offsets are all wrong (the interpreter
    // repairs it), and a program that prints to its standard output.
    std::string damaged = pdfOfPages(1);
    const size_t startxref = damaged.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    damaged = damaged.substr(0, startxref) + "startxref\n7\n%%EOF\n";
    writeFile(scratch_.file("damaged.pdf"), damaged);
    writeFile(scratch_.file("prints.ps"),
              "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n%%Pages: 1\n%%EndComments\n"
              "%%Page: 1 1\n(   **** Error: printed by the program\\n) print flush\n"
              "1 0 0 setrgbcolor 10 10 50 50 rectfill showpage\n%%EOF\n");
    for (const char* name : {"damaged.pdf", "prints.ps"}) {
        SCOPED_TRACE(name);
        const std::string file = "'" + scratch_.file(name) + "'";
        std::string output;
        ASSERT_EQ(pdffilter("render " + file + " -r 20 -o page.ppm", &output), 0) << output;
        const Bytes expected = readFile(out("page.ppm"));
        for (const char* verbosity : {"", "-v "}) {
            SCOPED_TRACE(verbosity);
            ASSERT_EQ(
                pdffilter(std::string(verbosity) + "render " + file + " -r 20 -o - --format ppm",
                          &output, scratch_.file("stdout.ppm")),
                0)
                << output;
            EXPECT_EQ(readFile(scratch_.file("stdout.ppm")), expected);
        }
        // With -v the program's own text is shown, on standard error.
        if (std::string(name) == "prints.ps") {
            EXPECT_NE(output.find("**** Error: printed by the program"), std::string::npos)
                << output;
        }
    }
}

TEST_F(RenderPages, APostScriptRangeEndsWithItsLastPage) {
    // Page 4 never ends: pages 1 to 3 are rendered without interpreting it.
    const std::string ps = scratch_.file("endless.ps");
    std::string program = "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n";
    for (const char* page : {"1", "2", "3"}) {
        program += std::string("%%Page: ") + page + " " + page + "\n72 72 moveto " + page +
                   "00 100 lineto stroke showpage\n";
    }
    writeFile(ps, program + "%%Page: 4 4\n{ } loop\n");
    std::string output;
    EXPECT_EQ(
        pdffilter("render '" + ps + "' -r 10 --pages 1-3 -o 'e-%d.png' --timeout 20 -j 2", &output),
        0)
        << output;
    EXPECT_EQ(outputFiles(), (std::set<std::string>{"e-1.png", "e-2.png", "e-3.png"}));
    // The page that never ends is stopped (a PostScript worker is allowed the
    // time of every page up to its last), and leaves no file.
    clearOutput();
    EXPECT_EQ(
        pdffilter("render '" + ps + "' -r 10 --pages 3-4 -o 'e-%d.png' --timeout 1 -j 1", &output),
        1);
    EXPECT_NE(output.find("did not finish within 4 s"), std::string::npos) << output;
    EXPECT_EQ(outputFiles(), (std::set<std::string>{"e-3.png"}));
}

// The command renders exactly the pages a program shows: every page of a
// program whose comments do not count them (one that does not begin
// "%!PS-Adobe", as troff's do, or one without comments), and for a program
// that announces more than it shows the pages there are, failing with the
// pages that are not.
TEST_F(RenderPages, ThePagesTheProgramShows) {
    std::string body;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        body +=
            "%%Page: " + n + " " + n + "\n72 72 moveto " + n + "00 300 lineto stroke showpage\n";
    }
    const std::string bare = withoutDscComments(body);
    writeFile(scratch_.file("troff.ps"),
              "%!PS\n%%Pages: (atend)\n" + body + "%%Trailer\n%%Pages: 3\n");
    writeFile(scratch_.file("bare.ps"), "%!\n" + bare);
    writeFile(scratch_.file("five.ps"), "%!PS-Adobe-3.0\n%%Pages: 5\n%%EndComments\n" +
                                            body.substr(0, body.find("%%Page: 3")) + "%%EOF\n");
    std::string output;
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        for (const char* name : {"troff.ps", "bare.ps"}) {
            SCOPED_TRACE(name);
            clearOutput();
            ASSERT_EQ(pdffilter("render '" + scratch_.file(name) + "' -r 10 -o p.png -j " + jobs,
                                &output),
                      0)
                << output;
            EXPECT_EQ(outputFiles(), (std::set<std::string>{"p-1.png", "p-2.png", "p-3.png"}));
            clearOutput();
            ASSERT_EQ(pdffilter("render '" + scratch_.file(name) +
                                    "' -r 10 --pages 2 -o p.png -j " + jobs,
                                &output),
                      0)
                << output;
            EXPECT_EQ(outputFiles(), (std::set<std::string>{"p.png"}));
            EXPECT_EQ(
                pdffilter("render '" + scratch_.file(name) + "' -r 10 --page 4 -o q.png", &output),
                1);
            EXPECT_NE(output.find("page 4 is not there: the program showed only 3 pages"),
                      std::string::npos)
                << output;
            EXPECT_EQ(
                pdffilter("render '" + scratch_.file(name) + "' -r 10 --first 4 -o q.png", &output),
                1);
            EXPECT_NE(output.find("page 4 is not there: the program showed only 3 pages"),
                      std::string::npos)
                << output;
        }
        clearOutput();
        EXPECT_EQ(
            pdffilter("render '" + scratch_.file("five.ps") + "' -r 10 -o f-%d.png -j " + jobs,
                      &output),
            1);
        EXPECT_EQ(outputFiles(), (std::set<std::string>{"f-1.png", "f-2.png"}));
        EXPECT_NE(output.find("the program showed only 2 pages"), std::string::npos) << output;
        EXPECT_NE(output.find(std::string(jobs) == "1" ? "pages 3 to 5 are not there"
                                                       : "page 5 is not there"),
                  std::string::npos)
            << output;
    }
    ASSERT_EQ(pdffilter("info --json '" + scratch_.file("bare.ps") + "' '" +
                            scratch_.file("five.ps") + "'",
                        &output),
              0)
        << output;
    EXPECT_NE(output.find("\"pagesDeclared\": false"), std::string::npos) << output;
    EXPECT_NE(output.find("\"pagesDeclared\": true"), std::string::npos) << output;
    ASSERT_EQ(pdffilter("info '" + scratch_.file("troff.ps") + "'", &output), 0) << output;
    EXPECT_NE(output.find("page count not declared"), std::string::npos) << output;
}

TEST_F(RenderPages, ColoursSmoothingAndScale) {
    std::string output;
    ASSERT_EQ(pdffilter("render '" + pdf_ + "' --pages 1 -r 40 -o smooth.ppm", &output), 0);
    ASSERT_EQ(
        pdffilter("render '" + pdf_ + "' --pages 1 -r 40 -o exact.ppm --no-antialias", &output), 0);
    // Smoothed text has levels between black and white, the exact raster
    // none (its page has only black text and pure fills).
    auto levels = [](const RgbImage& image) {
        std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
        return colours.size();
    };
    EXPECT_GT(levels(readPnm(out("smooth.ppm"))), levels(readPnm(out("exact.ppm"))) + 10);

    if (haveProgram("tiffinfo")) {
        struct Case {
            const char* options;
            const char* compression;
        };
        for (const Case& c : {Case{"--mono", "CCITT Group 4"}, Case{"--gray", "AdobeDeflate"},
                              Case{"", "AdobeDeflate"}}) {
            SCOPED_TRACE(c.options);
            clearOutput();
            ASSERT_EQ(
                pdffilter("render '" + pdf_ + "' --pages 1 -r 40 -o p.tif " + c.options, &output),
                0)
                << output;
            std::string info;
            ASSERT_EQ(runCommand("tiffinfo '" + out("p.tif") + "' 2>&1", &info), 0);
            EXPECT_NE(info.find(c.compression), std::string::npos) << info;
        }
    }
    // A Letter page (612 x 792 points) into a box of 200 pixels, and to a
    // width of 300: whole dots per inch, within a dot per inch of the size.
    struct Scale {
        const char* options;
        int32_t width, height;
    };
    for (const Scale& s : {Scale{"--scale-to 200", 153, 198}, Scale{"-x 300", 297, 385},
                           Scale{"--scale-to-y=100 -x 100", 93, 99}}) {
        SCOPED_TRACE(s.options);
        ASSERT_EQ(pdffilter("render '" + pdf_ + "' --pages 2 -o s.ppm " + std::string(s.options),
                            &output),
                  0)
            << output;
        const RgbImage image = readPnm(out("s.ppm"));
        EXPECT_EQ(image.width, s.width);
        EXPECT_EQ(image.height, s.height);
    }
}

TEST_F(RenderPages, CieColourUnlessDeclined) {
    // CMYK and gray PostScript paint, where the interpreter's CIE-based and
    // default colour differ: the command asks for CIE-based colour unless
    // --no-cie-color says not to, each equal to the interpreter's own run.
    const std::string ps = scratch_.file("cmyk.ps");
    writeFile(ps, "%!PS\n0.2 0.5 0.1 0 setcmykcolor 0 0 300 300 rectfill 0.3 setgray 300 0 312 "
                  "792 rectfill showpage\n");
    struct Case {
        const char* options;
        const char* gsColour;
    };
    for (const Case& c : {Case{"", "-dUseCIEColor"}, Case{"--no-cie-color", ""}}) {
        SCOPED_TRACE(c.options);
        std::string output;
        ASSERT_EQ(
            pdffilter("render '" + ps + "' -r 20 --no-antialias -o c.ppm " + c.options, &output), 0)
            << output;
        const std::string reference = scratch_.file("reference.ppm");
        ASSERT_EQ(runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r20 -g170x220 " +
                             std::string(c.gsColour) + " -o '" + reference + "' '" + ps + "'"),
                  0);
        const RgbImage ours = readPnm(out("c.ppm"));
        const RgbImage theirs = readPnm(reference);
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        EXPECT_EQ(ours.pixels, theirs.pixels);
    }
}

// A page that names DejaVu Sans without embedding it.
std::string pdfNamingASystemFont() {
    const std::string content = "BT /F1 24 Tf 10 40 Td (DejaVu Sans, not embedded) Tj ET";
    return pdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 4 0 R "
         "/Resources << /Font << /F1 5 0 R >> >> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding >>"});
}

size_t differingPixels(const RgbImage& a, const RgbImage& b) {
    size_t count = 0;
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
        count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return count;
}

TEST_F(RenderPages, TheSystemFontsFolderUnlessDeclined) {
    // The interpreter finds a font that the PDF names but does not embed in
    // the system fonts folder; with --no-font-path it draws its own
    // substitute, as it does when run without a font path. The display
    // device places a few glyph pixels apart from the interpreter's file
    // device, so each rendering is compared with both references: it is
    // far nearer the one run with the same fonts.
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const std::string pdf = scratch_.file("font.pdf");
    writeFile(pdf, pdfNamingASystemFont());
    RgbImage references[2];
    const char* gsFonts[2] = {"-dNOPLATFONTS -sFONTPATH=/usr/share/fonts", ""};
    for (int i = 0; i < 2; ++i) {
        const std::string reference = scratch_.file("reference.ppm");
        ASSERT_EQ(runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 " +
                             std::string(gsFonts[i]) + " -o '" + reference + "' '" + pdf + "'"),
                  0);
        references[i] = readPnm(reference);
    }
    const size_t apart = differingPixels(references[0], references[1]);
    ASSERT_GT(apart, 100u) << "the font and its substitute drew the same pixels";
    const char* options[2] = {"", "--no-font-path"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(options[i]);
        std::string output;
        ASSERT_EQ(
            pdffilter("render '" + pdf + "' -r 72 --no-antialias -o f.ppm " + options[i], &output),
            0)
            << output;
        const RgbImage ours = readPnm(out("f.ppm"));
        ASSERT_EQ(ours.width, references[i].width);
        ASSERT_EQ(ours.height, references[i].height);
        EXPECT_LT(differingPixels(ours, references[i]) * 10, apart);
        EXPECT_GT(differingPixels(ours, references[1 - i]) * 2, apart);
    }
}

// The system fonts reach the interpreter as a map beside its own: fonts a
// PDF names without embedding them, the interpreter's own standard fonts
// among them, draw as they do with the whole folder as the font path, and
// far from a run whose map list lacks the interpreter's own map (where the
// standard names find no font).
TEST_F(RenderPages, NamedFontsDrawAsWithTheFontsFolder) {
    if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    const char* names[] = {"Times-Roman", "Helvetica-Bold", "Courier", "DejaVuSans"};
    std::string content;
    std::string fonts;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
    for (int i = 0; i < 4; ++i) {
        content += "BT /F" + std::to_string(i) + " 20 Tf 10 " + std::to_string(160 - 45 * i) +
                   " Td (" + names[i] + " 0123 Quick) Tj ET\n";
        fonts += " /F" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R";
        objects.push_back("<< /Type /Font /Subtype /" + std::string(i == 3 ? "TrueType" : "Type1") +
                          " /BaseFont /" + names[i] + " /Encoding /WinAnsiEncoding >>");
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
                 "/Resources << /Font <<" +
                 fonts + " >> >> >>";
    objects[3] =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const std::string pdf = scratch_.file("named.pdf");
    writeFile(pdf, pdfOfObjects(objects));
    RgbImage references[2];
    const char* gsFonts[2] = {"-sFONTPATH=/usr/share/fonts", "-sFONTMAP=/dev/null"};
    for (int i = 0; i < 2; ++i) {
        const std::string reference = scratch_.file("reference.ppm");
        ASSERT_EQ(runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -dNOPLATFONTS -sDEVICE=ppmraw -r72 " +
                             std::string(gsFonts[i]) + " -o '" + reference + "' '" + pdf + "'"),
                  0);
        references[i] = readPnm(reference);
    }
    const size_t apart = differingPixels(references[0], references[1]);
    ASSERT_GT(apart, 400u) << "the fonts and their substitutes drew the same pixels";
    std::string output;
    ASSERT_EQ(pdffilter("render '" + pdf + "' -r 72 --no-antialias -o n.ppm", &output), 0)
        << output;
    const RgbImage ours = readPnm(out("n.ppm"));
    ASSERT_EQ(ours.width, references[0].width);
    ASSERT_EQ(ours.height, references[0].height);
    EXPECT_LT(differingPixels(ours, references[0]) * 10, apart);
}

TEST_F(RenderPages, AnUnprivilegedUserIsToldWhatIsRefused) {
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root, setpriv and a build the user nobody can reach";
    }
    // A folder only root may write to, and a file everyone may read.
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::group_read | fs::perms::others_exec |
                                         fs::perms::others_read);
    fs::permissions(out_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    std::string output;
    const std::string source = sourceFolder() + "/tests/render/";
    const std::string command =
        "cd / && setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR=/tmp "
        "ASAN_OPTIONS=suppressions=" +
        source + "interpreter_suppressions.txt " + "LSAN_OPTIONS=use_tls=0:suppressions=" + source +
        "interpreter_leaks.txt '" + buildBinFolder() + "/pdffilter' render '" + pdf_ +
        "' --pages 1 -r 10 -o '" + out("p.png") + "' 2>&1";
    EXPECT_EQ(runCommand(command, &output), 1);
    EXPECT_NE(output.find("cannot write page 1 to " + out("p.png") + ": Permission denied"),
              std::string::npos)
        << output;
    EXPECT_TRUE(fs::is_empty(out_));
}

// A page that reads %stdin and prints escape sequences to both of its
// streams, rendered by the command as an unprivileged user with a secret
// on the command's standard input: the page reads nothing, and what it
// printed reaches the terminal only with -v, its control characters
// escaped.
TEST_F(RenderPages, ADocumentReachesNeitherTheInputNorTheTerminal) {
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root, setpriv and a build the user nobody can reach";
    }
    fs::permissions(scratch_.path(), fs::perms::all);
    fs::permissions(out_, fs::perms::all);
    fs::permissions(temporary_, fs::perms::all);
    const std::string ps = scratch_.file("stdin.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 20 20\n%%Pages: 1\n%%EndComments\n"
                  "(%stdin) (r) file 64 string readstring pop length 0 gt { 1 0 0 } { 0 0 1 } "
                  "ifelse setrgbcolor 0 0 20 20 rectfill\n"
                  "(\\033[2J cleared\\n) print flush (%stderr) (w) file dup "
                  "(\\033]0;titled\\007) writestring flushfile showpage\n%%EOF\n");
    const std::string source = sourceFolder() + "/tests/render/";
    for (const char* verbosity : {"-q ", "", "-v "}) {
        SCOPED_TRACE(verbosity);
        std::string output;
        const std::string command =
            "cd / && echo secret | setpriv --reuid=65534 --regid=65534 --clear-groups env "
            "TMPDIR='" +
            temporary_ + "' ASAN_OPTIONS=suppressions=" + source +
            "interpreter_suppressions.txt LSAN_OPTIONS=use_tls=0:suppressions=" + source +
            "interpreter_leaks.txt '" + buildBinFolder() + "/pdffilter' " + verbosity + "render '" +
            ps + "' -r 72 --format ppm -o '" + out("page.ppm") + "' 2>&1";
        ASSERT_EQ(runCommand(command, &output), 0) << output;
        const RgbImage page = readPnm(out("page.ppm"));
        ASSERT_FALSE(page.pixels.empty());
        EXPECT_LT(page.pixels[page.pixels.size() / 2] >> 16, 0x80u) << "the input was read";
        EXPECT_EQ(output.find('\033'), std::string::npos) << output;
        EXPECT_EQ(output.find("secret"), std::string::npos) << output;
        if (std::string(verbosity) == "-v ") {
            EXPECT_NE(output.find("printed: \\x1b[2J cleared"), std::string::npos) << output;
            EXPECT_NE(output.find("\\x1b]0;titled\\x07"), std::string::npos) << output;
        } else {
            EXPECT_EQ(output, "") << output;
        }
    }
}

// The user's own temporary file in the TMPDIR the command runs with, and a
// document that knows its name: rendered by the command as an unprivileged
// user, the document can neither list the folder, read the file, rename it
// nor delete it.
TEST_F(RenderPages, ADocumentCannotReachTheUsersTemporaryFiles) {
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root, setpriv and a build the user nobody can reach";
    }
    fs::permissions(scratch_.path(), fs::perms::all);
    fs::permissions(out_, fs::perms::all);
    fs::permissions(temporary_, fs::perms::all);
    const std::string draft = temporary_ + "/draft.txt";
    writeFile(draft, "draft of the user\n");
    const std::string ps = scratch_.file("reach.ps");
    writeFile(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 20 20\n%%Pages: 1\n%%EndComments\n"
                  "/reached false def\n"
                  "{ (" +
                      temporary_ +
                      "/*) { pop /reached true def } 256 string filenameforall } "
                      "stopped pop\n"
                      "{ (" +
                      draft +
                      ") (r) file pop /reached true def } stopped pop\n"
                      "{ (" +
                      draft + ") (" + draft +
                      ".moved) renamefile /reached true def } stopped "
                      "pop\n"
                      "{ (" +
                      draft +
                      ") deletefile /reached true def } stopped pop\n"
                      "reached { 1 0 0 } { 0 0 1 } ifelse setrgbcolor 0 0 20 20 rectfill showpage\n"
                      "%%EOF\n");
    const std::string source = sourceFolder() + "/tests/render/";
    std::string output;
    const std::string command =
        "cd / && setpriv --reuid=65534 --regid=65534 --clear-groups env TMPDIR='" + temporary_ +
        "' ASAN_OPTIONS=suppressions=" + source +
        "interpreter_suppressions.txt LSAN_OPTIONS=use_tls=0:suppressions=" + source +
        "interpreter_leaks.txt '" + buildBinFolder() + "/pdffilter' render '" + ps +
        "' -r 72 --format ppm -o '" + out("page.ppm") + "' 2>&1";
    ASSERT_EQ(runCommand(command, &output), 0) << output;
    const RgbImage page = readPnm(out("page.ppm"));
    ASSERT_FALSE(page.pixels.empty());
    EXPECT_LT(page.pixels[page.pixels.size() / 2] >> 16, 0x80u) << "the document reached the file";
    EXPECT_EQ(readTextFile(draft), "draft of the user\n");
    EXPECT_FALSE(fs::exists(draft + ".moved"));
}

} // namespace

// A program whose comments give its pages: the prolog defines a procedure
// the pages draw with, the setup sets state they use, pages 2 and 3 have
// sizes of their own, and page 4 holds a nested document with its own
// "%%Page:" and "%%Trailer" lines.
std::string sectionedProgram(const std::string& pageOrder) {
    std::string ps =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 200\n%%Pages: 5\n%%PageOrder: " + pageOrder +
        "\n%%DocumentMedia: Wide 300 200 0 () ()\n%%+ Tall 200 300 0 () ()\n"
        "%%EndComments\n%%BeginProlog\n"
        "/box { newpath moveto 60 0 rlineto 0 60 rlineto -60 0 rlineto closepath "
        "setgray fill } bind def\n%%EndProlog\n%%BeginSetup\n"
        "/label /Helvetica findfont 24 scalefont def /shade 0.4 def\n%%EndSetup\n";
    const char* own[] = {"", "%%PageMedia: Tall\n", "%%PageBoundingBox: 0 0 250 150\n", "", ""};
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        ps += "%%Page: " + n + " " + n + "\n" + own[i - 1] + "label setfont 20 20 moveto (page " +
              n + ") show shade " + std::to_string(30 * i) + " 90 box\n";
        if (i == 4) {
            ps += "%%BeginDocument: inner.eps\nsave /showpage { } def\n%!PS-Adobe-3.0 EPSF-3.0\n"
                  "%%BoundingBox: 0 0 20 20\n%%Pages: 1\n%%Page: 1 1\n"
                  "0 0 1 setrgbcolor 200 20 20 20 rectfill\nshowpage\n%%Trailer\n%%EOF\n"
                  "restore\n%%EndDocument\n";
        }
        ps += "showpage\n";
    }
    return ps + "%%Trailer\n%%EOF\n";
}

// Several workers of a PostScript program whose comments give its pages
// each interpret only their own pages after the prolog and setup; every
// page keeps the pixels and the size of the sequential run. Programs made
// by the text formatters at hand, and by cairo from a PDF.
TEST_F(RenderPages, PostScriptWorkersGiveTheSequentialPixels) {
    std::string text;
    for (int line = 1; line <= 400; ++line) {
        text += "Line " + std::to_string(line) + " of a text long enough for several pages.\n";
    }
    writeFile(scratch_.file("text.txt"), text);
    writeFile(scratch_.file("text.ms"), ".LP\n" + text);
    writeFile(scratch_.file("six.pdf"), pdfOfPages(6));
    writeFile(scratch_.file("sectioned.ps"), sectionedProgram("Ascend"));
    const std::string txt = "'" + scratch_.file("text.txt") + "'";
    const struct Generator {
        const char* program;
        const char* name;
        std::string command; // makes the file named by the last argument
    } generators[] = {
        {"groff", "groff.ps", "groff -Tps -ms '" + scratch_.file("text.ms") + "' >"},
        {"enscript", "enscript.ps", "enscript -q " + txt + " -p"},
        {"a2ps", "a2ps.ps", "a2ps -q " + txt + " -o"},
        {"pdftocairo", "cairo.ps", "pdftocairo -ps '" + scratch_.file("six.pdf") + "'"},
    };
    std::vector<std::string> files;
    for (const Generator& generator : generators) {
        if (haveProgram(generator.program)) {
            const std::string file = scratch_.file(generator.name);
            ASSERT_EQ(runCommand(generator.command + " '" + file + "' 2>/dev/null"), 0)
                << generator.command;
            files.push_back(file);
        }
    }
    files.push_back(scratch_.file("sectioned.ps"));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        clearOutput();
        std::string output;
        ASSERT_EQ(pdffilter("render '" + file + "' -r 20 -o 'one-%d.ppm' -j 1", &output), 0)
            << output;
        const size_t pages = outputFiles().size();
        ASSERT_GE(pages, 3u);
        ASSERT_EQ(pdffilter("render '" + file + "' -r 20 -o 'four-%d.ppm' -j 4", &output), 0)
            << output;
        // Pages left out of a run are left out of its program too.
        ASSERT_EQ(pdffilter("render '" + file + "' -r 20 -o 'gap-%d.ppm' -j 1 --pages 2," +
                                std::to_string(pages),
                            &output),
                  0)
            << output;
        for (size_t page = 1; page <= pages; ++page) {
            const std::string n = std::to_string(page);
            const Bytes one = readFile(out("one-" + n + ".ppm"));
            EXPECT_EQ(readFile(out("four-" + n + ".ppm")), one) << "page " << n;
            if (page == 2 || page == pages) {
                EXPECT_EQ(readFile(out("gap-" + n + ".ppm")), one) << "page " << n;
            }
        }
    }
    // The pages of the last program that have a size of their own kept it.
    EXPECT_EQ(readPnm(out("four-1.ppm")).width, 83);
    EXPECT_EQ(readPnm(out("four-2.ppm")).width, 56);
    EXPECT_EQ(readPnm(out("four-3.ppm")).width, 69);
}

// Pages the workers do not write are not interpreted: a page that never
// ends stops only the runs that reach it. Pages of "Special" order may
// depend on the pages before them, and are still run from the start.
TEST_F(RenderPages, PostScriptPagesOutsideTheRunAreNotInterpreted) {
    std::string endless = sectionedProgram("Ascend");
    const size_t second = endless.find("%%Page: 2 2\n");
    ASSERT_NE(second, std::string::npos);
    endless.insert(endless.find('\n', second) + 1, "{ } loop\n");
    writeFile(scratch_.file("endless.ps"), endless);
    std::string output;
    EXPECT_EQ(pdffilter("render '" + scratch_.file("endless.ps") +
                            "' -r 10 --pages 3-5 -o 'e-%d.png' --timeout 3 -j 1",
                        &output),
              0)
        << output;
    EXPECT_EQ(outputFiles(), (std::set<std::string>{"e-3.png", "e-4.png", "e-5.png"}));
    // A failure names the document's pages, not those of the run's program.
    std::string failing = sectionedProgram("Ascend");
    failing.insert(failing.find("%%Page: 4 4\n") + 12, "nosuchoperator\n");
    writeFile(scratch_.file("failing.ps"), failing);
    clearOutput();
    EXPECT_EQ(pdffilter("render '" + scratch_.file("failing.ps") +
                            "' -r 10 --pages 3-5 -o 'f-%d.png' -j 1",
                        &output),
              1);
    EXPECT_NE(output.find("pages 4 to 5 are not there: the program showed only 3 pages"),
              std::string::npos)
        << output;
    EXPECT_EQ(outputFiles(), (std::set<std::string>{"f-3.png"}));

    std::string special = sectionedProgram("Special");
    const size_t first = special.find("%%Page: 1 1\n");
    special.insert(special.find('\n', first) + 1, "/carried 0.8 def\n");
    special.replace(special.find("shade 60 90 box"), 5, "carried");
    writeFile(scratch_.file("special.ps"), special);
    clearOutput();
    ASSERT_EQ(pdffilter("render '" + scratch_.file("special.ps") + "' -r 20 -o 'one-%d.ppm' -j 1",
                        &output),
              0)
        << output;
    ASSERT_EQ(pdffilter("render '" + scratch_.file("special.ps") + "' -r 20 -o 'four-%d.ppm' -j 4",
                        &output),
              0)
        << output;
    for (const char* n : {"1", "2", "3", "4", "5"}) {
        EXPECT_EQ(readFile(out(std::string("four-") + n + ".ppm")),
                  readFile(out(std::string("one-") + n + ".ppm")))
            << "page " << n;
    }
}
