// SPDX-License-Identifier: AGPL-3.0-or-later
// PostScript and EPS files made by independent Debian tools, parsed and
// compared with what their own comments say.
#include "base/kernel_file.h"
#include "base/result.h"
#include "dsc/dsc_page_layout.h"
#include "dsc/dsc_scan.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::haveProgram;
using testsupport::runCommand;

// Lets unique_ptr hand the document back through dscDestroy. A null pointer never reaches this
// operator, so a failed scan needs no special handling.
struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using Document = std::unique_ptr<DscDocument, DocumentRelease>;

// A common form for boxes from the parser, the page layout and the plain text reader, so that
// optional boxes can be compared directly, including the case where both are absent.
struct Box {
    int32_t llx, lly, urx, ury;
    bool operator==(const Box&) const = default;
};

// What a file's comments say, read line by line without the parser.
struct Comments {
    bool closed = false; // the header ends with "%%EndComments"
    // Empty when the header has no box, when four numbers cannot be read, or when the value is
    // deferred to the trailer; boxAtend tells the last case apart.
    std::optional<Box> headerBox;
    bool boxAtend = false;
    std::optional<int32_t> headerPages;
    bool pagesAtend = false;
    std::optional<Box> trailerBox;
    std::optional<int32_t> trailerPages;
    // Offset of the start of the last "%%Trailer" line outside embedded documents.
    size_t trailerOffset = std::string::npos;
    std::vector<size_t> pageLineEnds; // "%%Page:" lines outside embedded documents
};

// Follows the parser's rounding independently: a fraction above one half adds one, everything else
// is cut toward zero. 611.5 gives 611, 791.51 gives 792 and -1.7 gives -1, since a negative
// fraction is never above one half. The value must fit in 32 bits for the cast to be defined.
int32_t roundedCoordinate(double value) {
    const double whole = std::trunc(value);
    return static_cast<int32_t>(value - whole > 0.5 ? whole + 1 : whole);
}

// Needs four readable numbers and ignores anything after them. "(atend)" or a short list gives no
// box.
std::optional<Box> boxOf(const std::string& value) {
    std::istringstream in(value);
    double v[4];
    for (double& x : v) {
        if (!(in >> x)) {
            return std::nullopt;
        }
    }
    return Box{roundedCoordinate(v[0]), roundedCoordinate(v[1]), roundedCoordinate(v[2]),
               roundedCoordinate(v[3])};
}

bool begins(const std::string& line, const char* keyword) {
    // Searching backwards from position 0 can match only at the start, so the rest of a long line
    // is not searched.
    return line.rfind(keyword, 0) == 0;
}

// The line must already be known to begin with the keyword. If nothing but blanks follow,
// find_first_not_of returns npos and erase clears the whole value.
std::string valueAfter(const std::string& line, const char* keyword) {
    std::string value = line.substr(std::strlen(keyword));
    value.erase(0, value.find_first_not_of(" \t"));
    return value;
}

// Walks the content once, first with the header rules and then with the page and trailer rules.
// Offsets come from the unstripped text, so they match byte positions in the file.
Comments readComments(const std::string& content) {
    Comments c;
    bool inHeader = true;
    bool inTrailer = false;
    int embedded = 0;
    size_t start = 0;
    bool first = true;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // The end lies past the line feed, or at the end of the content for an unfinished last
        // line. Either way it is beyond start, so the loop advances.
        end = end == std::string::npos ? content.size() : end + 1;
        std::string line = content.substr(start, end - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        if (first) {
            first = false;
        } else if (inHeader) {
            // Tested ahead of the general endings so that closed is set for this line alone.
            // checkFile relies on that to predict whether a bounded scan reaches the pages.
            if (begins(line, "%%EndComments")) {
                c.closed = true;
                inHeader = false;
            } else if (!begins(line, "%") || line == "%" || begins(line, "% ") ||
                       begins(line, "%\t") || begins(line, "%%Begin") || begins(line, "%%Page:") ||
                       begins(line, "%%Trailer") || begins(line, "%%EOF")) {
                inHeader = false;
            } else if (begins(line, "%%BoundingBox:") && !c.headerBox && !c.boxAtend) {
                // The first box counts, and an "(atend)" value also blocks later ones. The high
                // resolution box in the next branch has no such guard, because it replaces a box
                // already read.
                c.boxAtend = valueAfter(line, "%%BoundingBox:") == "(atend)";
                c.headerBox = c.boxAtend ? std::nullopt : boxOf(valueAfter(line, "%%BoundingBox:"));
            } else if (begins(line, "%%HiResBoundingBox:")) {
                c.headerBox = boxOf(valueAfter(line, "%%HiResBoundingBox:"));
            } else if (begins(line, "%%Pages:") && !c.headerPages && !c.pagesAtend) {
                c.pagesAtend = valueAfter(line, "%%Pages:") == "(atend)";
                // std::stoi throws on text without a number, so "(atend)" has to be sorted out
                // first.
                if (!c.pagesAtend) {
                    c.headerPages = std::stoi(valueAfter(line, "%%Pages:"));
                }
            }
        }
        // A separate test rather than an else: the line that ends an open header may itself be a
        // "%%Page:" line and must still be counted.
        if (!inHeader) {
            if (begins(line, "%%BeginDocument:")) {
                ++embedded;
            } else if (begins(line, "%%EndDocument") && embedded > 0) {
                --embedded;
            } else if (embedded == 0 && begins(line, "%%Page:") && !inTrailer) {
                c.pageLineEnds.push_back(end);
            } else if (embedded == 0 && begins(line, "%%Trailer")) {
                inTrailer = true;
                c.trailerOffset = start;
            } else if (inTrailer && begins(line, "%%Pages:")) {
                c.trailerPages = std::stoi(valueAfter(line, "%%Pages:"));
            } else if (inTrailer && begins(line, "%%BoundingBox:")) {
                c.trailerBox = boxOf(valueAfter(line, "%%BoundingBox:"));
            }
        }
        start = end;
    }
    return c;
}

// The caller owns the result. The expectations here do not stop the test, so a failed scan can
// return null and callers must check before dereferencing. Opening the file anew for each scan
// keeps one scan from depending on another's position.
Document scanFile(const std::string& path, int32_t blockLimit) {
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    EXPECT_TRUE(file.isOpen()) << path;
    DscDocument* document = nullptr;
    EXPECT_EQ(dscScanBlocks(file.handle(), blockLimit, &document), kResultOk) << path;
    return Document(document);
}

DscPageLayout readLayout(const std::string& path) {
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    EXPECT_TRUE(file.isOpen()) << path;
    return dscReadPageLayout(file.handle());
}

std::optional<Box> boxOf(const DscDocument& document) {
    if (document.boundingBox == nullptr) {
        return std::nullopt;
    }
    const DscBoundingBox& b = *document.boundingBox;
    return Box{b.llx, b.lly, b.urx, b.ury};
}

// Checks one file with the whole file parsed and with the first five blocks.
void checkFile(const std::string& path) {
    SCOPED_TRACE(path);
    const std::string content = testsupport::readTextFile(path);
    // The file must be longer than the 5120 bytes of a bounded scan, or the two kinds of scan
    // would see the same input. This and the later assertions leave checkFile only, so the caller
    // still goes on to its next file.
    ASSERT_GT(content.size(), 5120u);
    const Comments c = readComments(content);
    // The whole file is read past "%%EndComments": a closed header and an
    // open one give the same pages and trailer values.
    const Document all = scanFile(path, kDscScanWholeFile);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->isDsc, 1);
    // "EPSF-" has to stand before the first line feed. If it is missing, find returns npos, which
    // is not below any line feed offset, and 0 is expected.
    EXPECT_EQ(all->isEpsf, content.find("EPSF-") < content.find('\n') ? 1 : 0);
    // In a whole file scan a box in the trailer wins even when the header had one of its own.
    EXPECT_EQ(boxOf(*all), c.trailerBox ? c.trailerBox : c.headerBox);
    const int32_t declared = c.trailerPages.value_or(c.headerPages.value_or(0));
    EXPECT_EQ(all->pageCount, c.pageLineEnds.size());
    // With no count declared and exactly one page found, the parser sets the count to 1. With two
    // or more pages it stays 0.
    EXPECT_EQ(all->pagesDeclared, declared == 0 && c.pageLineEnds.size() == 1 ? 1 : declared);
    // The header and, for its "(atend)" values, the trailer at the end.
    const DscPageLayout layout = readLayout(path);
    ASSERT_TRUE(layout.scanned);
    const std::optional<Box> layoutBox =
        layout.hasBoundingBox ? std::optional<Box>(Box{layout.box.llx, layout.box.lly,
                                                       layout.box.urx, layout.box.ury})
                              : std::nullopt;
    // Unlike the whole file scan, the layout uses the trailer only where the header says
    // "(atend)"; a box in the header is not overridden.
    EXPECT_EQ(layoutBox, c.boxAtend ? c.trailerBox : c.headerBox);
    EXPECT_EQ(layout.pagesDeclared,
              c.pagesAtend ? c.trailerPages.value_or(0) : c.headerPages.value_or(0));
    // Without --all only the first 5120 bytes count.
    const Document first = scanFile(path, kDscScanBlockLimit);
    ASSERT_TRUE(first);
    EXPECT_EQ(boxOf(*first), c.headerBox);
    size_t pagesSeen = 0;
    for (size_t end : c.pageLineEnds) {
        // A page line counts when its line feed is still inside the limit: an end offset of 5120
        // is in, 5121 is out.
        pagesSeen += end <= 5120 ? 1 : 0;
    }
    // A bounded scan stops at "%%EndComments", so a closed header gives no pages even if page
    // lines lie within the first 5120 bytes.
    EXPECT_EQ(first->pageCount, c.closed ? 0u : pagesSeen);
    ASSERT_GT(c.trailerOffset, 5120u);
    const int32_t headerPages = c.headerPages.value_or(0);
    // The correction to a single page needs an open header, since otherwise the scan never reaches
    // a page line.
    EXPECT_EQ(first->pagesDeclared,
              !c.closed && headerPages == 0 && pagesSeen == 1 ? 1 : headerPages);
}

// Writes a copy of the file without its "%%EndComments" line.
std::string openHeaderCopy(const std::string& path) {
    const std::string copy = path + ".open";
    // The -a option makes grep treat the file as text even if it contains binary bytes. Without it
    // a match could be reported in place of the lines.
    EXPECT_EQ(runCommand("grep -av '^%%EndComments' '" + path + "' > '" + copy + "'"), 0);
    return copy;
}

} // namespace

class DscRealFiles : public testing::Test {
  protected:
    testsupport::ScratchFolder folder;

    // Runs the tool's command line (in the scratch folder); false when the
    // tool is missing or fails.
    bool make(const char* tool, const std::string& command) {
        if (!haveProgram(tool)) {
            return false;
        }
        // The parentheses make the redirection cover the entire command, not just its last part.
        // In a pipeline the shell reports the status of the last program, so a failing zcat in
        // front does not by itself make this false.
        return runCommand("cd '" + folder.path().string() + "' && (" + command +
                          ") >/dev/null 2>&1") == 0;
    }
    // The copy with an open header lets the bounded scan go on into the pages, which a closed
    // header prevents. Both variants must agree with their own comments.
    void checkBoth(const std::string& name) {
        const std::string path = folder.file(name);
        checkFile(path);
        checkFile(openHeaderCopy(path));
    }
};

TEST_F(DscRealFiles, Groff) {
    if (!make("groff", "zcat /usr/share/man/man1/ls.1.gz | groff -Tps -man > groff.ps")) {
        GTEST_SKIP() << "groff is not installed";
    }
    checkBoth("groff.ps");
}

TEST_F(DscRealFiles, EnscriptAndA2ps) {
    if (!make("enscript", "enscript -q -p enscript.ps /etc/services") ||
        !make("a2ps", "a2ps -q -o a2ps.ps /etc/services")) {
        GTEST_SKIP() << "enscript or a2ps is not installed";
    }
    checkBoth("enscript.ps");
    checkBoth("a2ps.ps");
    // enscript gives its page count at the end.
    const Comments c = readComments(testsupport::readTextFile(folder.file("enscript.ps")));
    // Makes sure that this sample really has a deferred page count, so that the trailer lookup in
    // the layout check is exercised.
    EXPECT_TRUE(c.pagesAtend);
    EXPECT_TRUE(c.trailerPages.has_value());
}

TEST_F(DscRealFiles, GnuplotAndGhostscript) {
    // The order matters: eps2eps reads the gnuplot.eps written by the first command, and || runs
    // the calls from left to right, stopping at the first failure.
    if (!make("gnuplot", "printf 'set terminal postscript eps\\nset output \"gnuplot.eps\"\\nplot "
                         "sin(x)\\n' | gnuplot") ||
        !make("eps2eps", "eps2eps gnuplot.eps eps2eps.eps") ||
        !make("ps2ps", "enscript -q -p text.ps /etc/services && ps2ps text.ps ps2ps.ps")) {
        GTEST_SKIP() << "gnuplot or Ghostscript's tools are not installed";
    }
    checkBoth("gnuplot.eps");
    checkBoth("eps2eps.eps");
    checkBoth("ps2ps.ps");
}

TEST_F(DscRealFiles, Pdftops) {
    // Only pdftops is looked up by name. A missing groff or ps2pdf shows up as a failed command
    // chain and leads to the same skip.
    if (!make(
            "pdftops",
            "zcat /usr/share/man/man1/ls.1.gz | groff -Tps -man > in.ps && ps2pdf in.ps in.pdf && "
            "pdftops in.pdf pdftops.ps && pdftops -eps -f 1 -l 1 in.pdf pdftops.eps")) {
        GTEST_SKIP() << "pdftops, groff or ps2pdf is not installed";
    }
    checkBoth("pdftops.ps");
    checkBoth("pdftops.eps");
}

TEST_F(DscRealFiles, DosEpsMadeFromARealEpsFile) {
    if (!make("gnuplot", "printf 'set terminal postscript eps\\nset output \"g.eps\"\\nplot "
                         "cos(x)\\n' | gnuplot") ||
        !make("eps2eps", "eps2eps g.eps plain.eps")) {
        GTEST_SKIP() << "gnuplot or eps2eps is not installed";
    }
    const testsupport::Bytes plain = testsupport::readFile(folder.file("plain.eps"));
    // The 30-byte binary header, a fake TIFF preview, then the PostScript.
    testsupport::Bytes dos(30, 0);
    dos[0] = 0xC5, dos[1] = 0xD0, dos[2] = 0xD3, dos[3] = 0xC6;
    const uint32_t previewSize = 64;
    // The PostScript starts after header and preview, at 30 + 64 = 94, and the preview starts at
    // 30. The two inserts below must append in that order and with these sizes, or the offsets
    // would point at the wrong bytes.
    testsupport::putU32(&dos[4], 30 + previewSize);
    testsupport::putU32(&dos[8], static_cast<uint32_t>(plain.size()));
    testsupport::putU32(&dos[20], 30);
    testsupport::putU32(&dos[24], previewSize);
    dos[28] = dos[29] = 0xFF;
    dos.insert(dos.end(), previewSize, 0x4D);
    dos.insert(dos.end(), plain.begin(), plain.end());
    testsupport::writeFile(folder.file("dos.eps"), dos);

    const Document fromPlain = scanFile(folder.file("plain.eps"), kDscScanBlockLimit);
    const Document fromDos = scanFile(folder.file("dos.eps"), kDscScanBlockLimit);
    // Both documents are dereferenced below, and scanFile may return null.
    ASSERT_TRUE(fromPlain && fromDos);
    EXPECT_EQ(boxOf(*fromDos), boxOf(*fromPlain));
    // Two absent boxes would also compare equal, so the box must be shown to exist.
    ASSERT_TRUE(boxOf(*fromDos).has_value());
    // Counted from the start of the file, this would be 94.
    EXPECT_EQ(fromDos->beginComments, 0u);
    EXPECT_EQ(fromDos->endComments,
              fromPlain->endComments); // offsets count from the PostScript part
    EXPECT_EQ(fromDos->dosEpsHeader, nullptr);
    EXPECT_EQ(fromDos->isEpsf, 1);
}
