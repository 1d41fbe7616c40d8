// pdffilter identify on files of each kind, and the Unix conventions of the
// command (messages on stderr, exit status 0, 1, 2).
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

TEST(IdentifyCommand, EachKind) {
    ScratchFolder folder;
    // 200 bytes are well over the 64 the signature check reads, so the beginning alone decides.
    // The tiny.ps row leaves the padding out and stays at 63 bytes, which gives the read failure
    // -7 instead of a verdict on the format.
    auto pad = [](std::string s) {
        s.resize(200, '\n');
        return s;
    };
    struct Case {
        const char* name;
        std::string content;
        const char* expected; // on stdout, or on stderr when refused
        int status;
    };
    // The dos.eps content needs its explicit length of 8, as the string would otherwise end at the
    // first of its three zero bytes.
    const Case cases[] = {
        {"doc.pdf", pad("%PDF-1.4\n"), "doc.pdf: PDF\n", 0},
        {"doc.ps", pad("%!PS-Adobe-3.0\n%%Pages: 1\n"), "doc.ps: PostScript (DSC)\n", 0},
        {"fig.eps", pad("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"), "fig.eps: EPS\n",
         0},
        {"dos.eps", pad(std::string("\xC5\xD0\xD3\xC6\x1e\0\0\0", 8)), "dos.eps: EPS\n", 0},
        {"pjl.ps", pad("\x1b%-12345X@PJL JOB\n%!PS-Adobe-3.0\n"), "pjl.ps: refused (-9)", 1},
        {"tiny.ps", std::string(63, ' ').replace(0, 3, "%!\n"), "tiny.ps: refused (-7)", 1},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writeFile(path, c.content);
        std::string out;
        // Changing into the folder lets the command get the bare name, which its messages repeat.
        // Joining stderr to stdout lets one search cover accepted and refused files.
        const int status = runCommand("cd " + folder.path().string() + " && " + pdffilter() +
                                          " identify " + c.name + " 2>&1",
                                      &out);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << ": " << out;
        if (c.status != 0) {
            // With a start position of 0, rfind matches only at the very beginning, so this is a
            // prefix test.
            EXPECT_EQ(out.rfind("pdffilter: ", 0), 0u) << out;
        }
    }
}

TEST(IdentifyCommand, UsageAndHelp) {
    std::string out;
    // Wrong usage ends with 2, while a proper command on a file that cannot be read ends with 1,
    // as the last line of this test checks.
    EXPECT_EQ(runCommand(pdffilter() + " 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " identify 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " no-such-command 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " --help", &out), 0);
    EXPECT_NE(out.find("identify"), std::string::npos);
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " --version", &out), 0);
    EXPECT_EQ(out.rfind("pdffilter ", 0), 0u);
    EXPECT_EQ(runCommand(pdffilter() + " identify /nonexistent/file 2>/dev/null"), 1);
}

} // namespace
