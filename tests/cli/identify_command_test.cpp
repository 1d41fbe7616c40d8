// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter identify on files of each kind, through the filter's fltInfo
// and the command's own reading, and the Unix conventions of the command
// (messages on stderr in words, exit status 0, 1, 2, --help on stdout).
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs the built pdffilter program through the shell and checks its exit status and printed text,
// without calling its code directly. The helper gives the program's path; the tests that need
// input files write them into a scratch folder of their own. Status 0 means success, 1 a file that
// cannot be used and 2 a wrong command line. A check of the form rfind(text, 0) == 0 asks whether
// the output starts with the text, since the search may match only at position 0.
std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

TEST(IdentifyCommand, EachKind) {
    ScratchFolder folder;
    // Fills the content with newlines up to 200 bytes, so that these cases are judged by their
    // content and not refused for their length, as the 63 bytes of tiny.ps are. Content must stay
    // below 200 bytes, or resize would cut it.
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
    // The length 8 given for dos.eps keeps its NUL bytes, at which a string made from the bare
    // literal would end. In tiny.ps three characters replace three, so the file stays at 63 bytes.
    const Case cases[] = {
        // fltInfo cannot open it, but it is a PDF.
        {"doc.pdf", pad("%PDF-1.4\n"), "doc.pdf: PDF, damaged (it cannot be read)\n", 0},
        {"enc.pdf", pad("%PDF-1.4\ntrailer << /Encrypt 4 0 R >>\n"), "enc.pdf: PDF, encrypted\n",
         0},
        {"doc.ps", pad("%!PS-Adobe-3.0\n%%Pages: 1\n"), "doc.ps: PostScript (DSC)\n", 0},
        {"plain.ps", pad("%!\n/Times-Roman findfont\n"), "plain.ps: PostScript\n", 0},
        {"fig.eps", pad("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"), "fig.eps: EPS\n",
         0},
        {"dos.eps", pad(std::string("\xC5\xD0\xD3\xC6\x1e\0\0\0", 8)), "dos.eps: EPS\n", 0},
        {"pjl.ps", pad("\x1b%-12345X@PJL JOB\n%!PS-Adobe-3.0\n"),
         "pjl.ps: not a PDF, PostScript or EPS file", 1},
        {"tiny.ps", std::string(63, ' ').replace(0, 3, "%!\n"),
         "tiny.ps: the file cannot be read, or is too short", 1},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        writeFile(path, c.content);
        std::string out;
        // Running inside the folder lets the messages carry the bare file name that the table
        // expects. Joining stderr to stdout lets one search serve both accepted and refused files.
        const int status = runCommand("cd " + folder.path().string() + " && " + pdffilter() +
                                          " identify " + c.name + " 2>&1",
                                      &out);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.name << ": " << out;
        if (c.status != 0) {
            EXPECT_EQ(out.rfind("pdffilter: ", 0), 0u) << out;
        }
    }
}

TEST(IdentifyCommand, OwnFilesAndTheirLengthStamp) {
    ScratchFolder folder;
    // A 4 x 4 image with one byte per sample needs exactly 16 bytes after the header.
    std::string image(std::string("P5\n4 4\n255\n") + std::string(16, '\x80'));
    writeFile(folder.file("in.pgm"), image);
    const std::string pdf = folder.file("own.pdf");
    ASSERT_EQ(runCommand(pdffilter() + " save " + folder.file("in.pgm") + " -o " + pdf), 0);
    std::string out;
    EXPECT_EQ(runCommand(pdffilter() + " identify " + pdf, &out), 0);
    EXPECT_EQ(out, pdf + ": PDF, written by pdffilter\n");
    // Another program appended to it: the stamp no longer matches.
    ASSERT_EQ(runCommand("printf '%% appended\\n' >> " + pdf), 0);
    // Cleared so that the text of the earlier run cannot satisfy the next check.
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " identify " + pdf, &out), 0);
    // The file still counts as a PDF with status 0; only the words about its writer are gone.
    EXPECT_EQ(out, pdf + ": PDF\n");
}

// Run as an unprivileged user (CI runs as root): an unreadable file gives
// the system's words, and the exit status 1.
TEST(IdentifyCommand, UnreadableFileAsAnUnprivilegedUser) {
    if (!canRunAsNobody()) {
        GTEST_SKIP() << "needs root, setpriv and a build the user nobody can reach";
    }
    ScratchFolder folder;
    // The other user must be able to pass through the folder. Otherwise the folder, and not the
    // file's own mode, would cause the same "Permission denied".
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const std::string path = folder.file("secret.ps");
    // 15 + 100 = 115 bytes that start as PostScript: apart from its mode, nothing about the file
    // calls for a refusal.
    writeFile(path, std::string("%!PS-Adobe-3.0\n") + std::string(100, '%'));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    std::string out;
    // Clearing the supplementary groups as well keeps a group inherited from root from granting
    // access.
    EXPECT_EQ(runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups " + pdffilter() +
                             " identify " + path + " 2>&1",
                         &out),
              1);
    EXPECT_EQ(out, "pdffilter: " + path + ": Permission denied\n");
}

TEST(IdentifyCommand, UsageAndHelp) {
    std::string out;
    EXPECT_EQ(runCommand(pdffilter() + " 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " identify 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " no-such-command 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(pdffilter() + " --help", &out), 0);
    EXPECT_NE(out.find("identify"), std::string::npos);
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " --version", &out), 0);
    EXPECT_EQ(out.rfind("pdffilter ", 0), 0u);
    out.clear();
    // A missing file is a failure of the file, status 1, and not a usage error.
    EXPECT_EQ(runCommand(pdffilter() + " identify /nonexistent/file 2>&1", &out), 1);
    EXPECT_EQ(out, "pdffilter: /nonexistent/file: No such file or directory\n");
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " identify --help", &out), 0);
    EXPECT_EQ(out.rfind("usage: pdffilter identify", 0), 0u) << out;
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " identify --nonsense x 2>&1", &out), 2);
    EXPECT_NE(out.find("unknown option --nonsense"), std::string::npos) << out;
    // The versions of the libraries in use.
    out.clear();
    EXPECT_EQ(runCommand(pdffilter() + " --version", &out), 0);
    // The leading newline demands that the name starts a line of its own below the first. The
    // digits fix only the beginning of a version, so later releases with the same beginning still
    // pass.
    for (const char* library : {"\nGhostscript 1", "\nPoppler ", "\nlibtiff 4.", "\nlibjpeg "}) {
        EXPECT_NE(out.find(library), std::string::npos) << library << " in " << out;
    }
    EXPECT_NE(out.find("\nLicence: AGPL-3.0-or-later"), std::string::npos) << out;
    // Every command's help ends with its exit statuses.
    for (const char* command :
         {"", " identify", " info", " dsc", " render", " save", " delete", " repair"}) {
        out.clear();
        EXPECT_EQ(runCommand(pdffilter() + command + " --help", &out), 0) << command;
        // The search starts at size - 2 to step over the final newline. For "ab\ncd\n" (6
        // characters) it starts at 4, finds the newline at 2 and gives 3, the start of "cd". With
        // no earlier newline, npos + 1 wraps to 0 and the whole output is the last line.
        const size_t lastLine = out.rfind('\n', out.size() - 2) + 1;
        const std::string last = out.substr(lastLine);
        EXPECT_EQ(last.rfind("Exit status: 0 ", 0), 0u) << command << ":\n" << out;
        EXPECT_TRUE(last.ends_with(", 2 usage error.\n")) << command << ": " << last;
    }
}

// Every command reads its options with one parser and reports usage errors
// in one form, on stderr, with status 2; --help goes to stdout with status 0.
TEST(IdentifyCommand, EveryCommandSpeaksTheSameWay) {
    // The arguments must start with the command's name, because the loop takes the first word as
    // the name expected in the message.
    struct Case {
        std::string arguments;
        std::string message; // the usage error, without the pointer to --help
    };
    const Case cases[] = {
        {"identify --nonsense", "unknown option --nonsense"},
        {"info --nonsense x.pdf", "unknown option --nonsense"},
        {"dsc x.ps --nonsense", "unknown option --nonsense"},
        {"render x.pdf -o x.png --nonsense=1", "unknown option --nonsense"},
        {"save x.png -o x.pdf --nonsense", "unknown option --nonsense"},
        {"delete x.pdf --page 1 --nonsense", "unknown option --nonsense"},
        {"identify", "no file given"},
        {"info", "no file given"},
        {"dsc", "give one file"},
        {"render -o x.png", "name the file to render (or - for standard input)"},
        {"delete x.pdf", "give one file and --page"},
        // One number syntax: digits only.
        {"info --page +2 x.pdf", "--page needs a whole number from 1 to 2147483647"},
        {"render x.pdf -o x.png --first +2", "--first needs a whole number from 0 to 2147483647"},
        {"render x.pdf -o x.png -r 0x10", "--dpi needs X or XxY, whole numbers from 1 to 65535"},
        {"info --dpi 65536 x.pdf", "--dpi needs X or XxY, whole numbers from 1 to 65535"},
        {"delete x.pdf --page 3-1", "'3-1' is not a page (1, 2, ...) or a range of pages"},
        {"render x.pdf -o x.png --pages 1,,2", "'' is not a page (1, 2, ...) or a range of pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // "render -o x.png" gives "render"; for "identify" alone find returns npos and substr
        // keeps the whole string.
        const std::string command = c.arguments.substr(0, c.arguments.find(' '));
        std::string out;
        // The order of the redirections matters: stderr first takes over the captured stdout, then
        // stdout goes to /dev/null, so out holds stderr alone. The other way round both would be
        // lost.
        EXPECT_EQ(runCommand(pdffilter() + " " + c.arguments + " 2>&1 >/dev/null", &out), 2);
        EXPECT_EQ(out.rfind("pdffilter " + command + ": " + c.message, 0), 0u) << out;
        EXPECT_NE(out.find("\n(pdffilter " + command + " --help shows the options)\n"),
                  std::string::npos)
            << out;
    }
    for (const char* command : {"identify", "info", "dsc", "render", "save", "delete"}) {
        SCOPED_TRACE(command);
        std::string out;
        EXPECT_EQ(runCommand(pdffilter() + " " + command + " --help 2>&1 >/dev/null", &out), 0);
        EXPECT_EQ(out, "");
        EXPECT_EQ(runCommand(pdffilter() + " " + command + " --help", &out), 0);
        EXPECT_EQ(out.rfind(std::string("usage: pdffilter ") + command, 0), 0u) << out;
        // The overview names every command.
        std::string overview;
        EXPECT_EQ(runCommand(pdffilter() + " --help", &overview), 0);
        // The space after the name keeps a longer name that begins the same way from passing as
        // this command.
        EXPECT_NE(overview.find(std::string("\n  ") + command + " "), std::string::npos);
    }
}

} // namespace
