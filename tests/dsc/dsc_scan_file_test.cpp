// SPDX-License-Identifier: AGPL-3.0-or-later
// The scan driver on kernel files, and the dsc subcommand.
#include "base/kernel_file.h"
#include "base/result.h"
#include "dsc/dsc_scan.h"
#include "dsc_test_support.h"
#include "kernel/test_hooks.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using Document = std::unique_ptr<DscDocument, DocumentRelease>;

// Scans bytes served by the kernel stand-in under a bare name.
Result scan(const std::string& content, Document* document,
            int32_t blockLimit = kDscScanBlockLimit) {
    EXPECT_EQ(kernelRegisterMemoryFile("dsc-scan-input", content.data(), content.size()), 1);
    KernelFile file =
        KernelFile::open("dsc-scan-input", kKernelOpenReadOnly, kKernelPermissionRead);
    EXPECT_TRUE(file.isOpen());
    DscDocument* scanned = nullptr;
    const Result result = dscScanBlocks(file.handle(), blockLimit, &scanned);
    document->reset(scanned);
    return result;
}

std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

std::string pages(int first, int last, size_t padding) {
    std::string lines;
    for (int i = first; i <= last; ++i) {
        lines += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n" +
                 std::string(padding, 'x') + "\n";
    }
    return lines;
}

} // namespace

TEST(DscScanFile, AClosedHeaderGivesBoxAndPagesWithoutPageEntries) {
    Document document;
    ASSERT_EQ(
        scan("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 10 110 60\n%%Pages: 3\n%%EndComments\n" +
                 pages(1, 3, 10),
             &document),
        kResultOk);
    EXPECT_EQ(document->isDsc, 1);
    EXPECT_EQ(document->pagesDeclared, 3);
    ASSERT_NE(document->boundingBox, nullptr);
    EXPECT_EQ(document->boundingBox->urx, 110);
    EXPECT_EQ(document->pageCount, 0u);
    EXPECT_EQ(document->isEpsf, 1); // the end checks did not run
}

TEST(DscScanFile, OnlyTheFirst5120BytesCount) {
    // Pages of 998 bytes: the lines of pages 1 to 6 end within 5120 bytes.
    const std::string content = "%!PS-Adobe-3.0\n%%Title: t\n" + pages(1, 9, 985);
    Document document;
    ASSERT_EQ(scan(content, &document), kResultOk);
    EXPECT_EQ(document->pageCount, 6u);
    EXPECT_EQ(document->pagesDeclared, 0); // asked about, and left alone
    Document whole;
    ASSERT_EQ(scan(content, &whole, kDscScanWholeFile), kResultOk);
    EXPECT_EQ(whole->pageCount, 9u);
    Document one;
    ASSERT_EQ(scan("%!PS-Adobe-3.0\n%%Page: 1 1\n", &one), kResultOk);
    EXPECT_EQ(one->pagesDeclared, 1);
    EXPECT_EQ(one->endOfInput, 1);
}

TEST(DscScanFile, ADosEpsFileIsParsedFromItsPostScriptPart) {
    const std::string postScript =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n%%Page: 1 1\n%%Trailer\n";
    const std::string preview(200, '\xC5');
    const std::string header = std::string("\xC5\xD0\xD3\xC6", 4) + le32(230) +
                               le32(postScript.size()) + le32(0) + le32(0) + le32(30) + le32(200) +
                               std::string("\xFF\xFF", 2);
    Document document;
    ASSERT_EQ(scan(header + preview + postScript, &document), kResultOk);
    EXPECT_EQ(document->dosEpsHeader, nullptr);
    EXPECT_EQ(document->beginComments, 0u);
    EXPECT_EQ(document->isEpsf, 1);
    EXPECT_EQ(document->pages[0].begin, postScript.find("%%Page:"));
    EXPECT_EQ(document->beginTrailer, postScript.find("%%Trailer"));
}

TEST(DscScanFile, TwoCrsInARowHideTheNextComment) {
    Document document;
    ASSERT_EQ(scan("%!PS-Adobe-3.0\r\r%%Pages: 4\r%%BoundingBox: 0 0 1 2\r", &document), kResultOk);
    EXPECT_EQ(document->pagesDeclared, 0); // the line read "%%%Pages: 4"
    EXPECT_NE(document->boundingBox, nullptr);
    // A pair split between two blocks is rewritten as well.
    const std::string split =
        "%!PS-Adobe-3.0\n" + std::string(1008, '%') + "\r\r%%Pages: 4\r%%BoundingBox: 0 0 1 2\r";
    ASSERT_EQ(split[1023], '\r');
    ASSERT_EQ(scan(split, &document), kResultOk);
    EXPECT_EQ(document->pagesDeclared, 0);
    EXPECT_NE(document->boundingBox, nullptr);
}

// A whole-file scan gives the same document whatever its block size: lines
// and CR CR pairs that straddle blocks, counted bytes, embedded documents,
// a DOS EPS header and lines of every ending.
TEST(DscScanFile, WholeFileScansDoNotDependOnTheBlockSize) {
    // Lines longer than the 4096 bytes the parser holds without a line end
    // are cut where its pieces end: a page comment in the middle of one.
    std::string longLines;
    for (size_t length : {4096u, 5000u, 6000u, 9000u}) {
        longLines +=
            std::string(length, 'x') + "%%Page: (inside) 0\n%%PageOrientation: Landscape\n";
    }
    const std::string body =
        "%%BeginProlog\r\n/x 1 def\r\n%%EndProlog\r\n" + pages(1, 40, 90) + longLines +
        "%%Page: 41 41\r\r\r%%PageOrientation: Landscape\r%%BeginData: 20\r" +
        std::string(20, '\r') + "\n%%BeginDocument: inner.eps\n%%Page: 1 1\n%%EndDocument\n" +
        "%%Trailer\r\n%%Pages: 41\r\n%%BoundingBox: 1 2 3 4\r\n%%EOF\r\n";
    const std::string postScript = "%!PS-Adobe-3.0\r\n%%Pages: (atend)\r%%BoundingBox: (atend)\n"
                                   "%%Title: (sizes)\r\r%%Creator: none\n" +
                                   body;
    std::string dosEps =
        "\xC5\xD0\xD3\xC6" + le32(30) + le32(static_cast<uint32_t>(postScript.size()));
    dosEps += std::string(18, '\0') + postScript + std::string(3000, '\xff');
    for (const std::string& content : {postScript, dosEps}) {
        std::string expected;
        for (const int32_t blockSize :
             {kDscScanWholeFileBlockSize, 1, 2, 3, 7, 64, 1000, 1023, 1024, 4096, 4097, 8192}) {
            SCOPED_TRACE(blockSize);
            ASSERT_EQ(kernelRegisterMemoryFile("dsc-scan-input", content.data(), content.size()),
                      1);
            KernelFile file =
                KernelFile::open("dsc-scan-input", kKernelOpenReadOnly, kKernelPermissionRead);
            DscDocument* scanned = nullptr;
            ASSERT_EQ(dscScanWholeFileInBlocksOf(file.handle(), blockSize, &scanned), kResultOk);
            const Document document(scanned);
            if (expected.empty()) {
                expected = dsctest::describe(*document);
                EXPECT_GE(document->pageCount, 41u);
                EXPECT_EQ(document->pagesDeclared, 41);
            } else {
                EXPECT_EQ(dsctest::describe(*document), expected);
            }
        }
    }
    DscDocument* scanned = nullptr;
    EXPECT_EQ(dscScanWholeFileInBlocksOf(kKernelNoHandle, 0, &scanned), kResultInvalidRequest);
}

TEST(DscScanFile, EachBlockPassesOneFurtherPjlLine) {
    const std::string uel = "\x1b%-12345X";
    const std::string postScript = "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n";
    struct Case {
        std::string pjl;
        int32_t isDsc;
        int32_t pagesDeclared;
    } cases[] = {
        {"@PJL ENTER LANGUAGE=POSTSCRIPT\n", 1, 2},
        // The first line is reached on the end-of-input feed, where no
        // further line is handled.
        {"@PJL JOB\n@PJL ENTER LANGUAGE=POSTSCRIPT\n", 1, 0},
        {"@PJL JOB\n@PJL SET COPIES=1\n@PJL ENTER LANGUAGE=POSTSCRIPT\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pjl);
        Document document;
        ASSERT_EQ(scan(uel + c.pjl + postScript, &document), kResultOk);
        EXPECT_EQ(document->hasPjl, 1);
        EXPECT_EQ(document->isDsc, c.isDsc);
        EXPECT_EQ(document->pagesDeclared, c.pagesDeclared);
    }
    // PJL lines of about a block each: one is passed per block, and the
    // first line comes in the fifth block.
    std::string padded = uel;
    for (int i = 0; i < 4; ++i) {
        padded += "@PJL COMMENT " + std::string(1010, 'c') + "\n";
    }
    Document document;
    ASSERT_EQ(scan(padded + postScript, &document), kResultOk);
    EXPECT_EQ(document->isDsc, 1);
    EXPECT_EQ(document->pagesDeclared, 2);
}

TEST(DscScanFile, FailuresGiveNoDocument) {
    kernelFaultReadsAfter(3); // the signature read, then two blocks
    DscDocument* scanned = reinterpret_cast<DscDocument*>(1);
    const std::string content = "%!PS-Adobe-3.0\n" + pages(1, 5, 1000);
    ASSERT_EQ(kernelRegisterMemoryFile("dsc-scan-fail", content.data(), content.size()), 1);
    {
        KernelFile file =
            KernelFile::open("dsc-scan-fail", kKernelOpenReadOnly, kKernelPermissionRead);
        EXPECT_EQ(dscScanFile(file.handle(), &scanned), kResultReadFailed);
        EXPECT_EQ(scanned, nullptr);
    }
    kernelFaultReadsAfter(-1);
    EXPECT_EQ(dscScanFile(kKernelNoHandle, &scanned), kResultReadFailed);
    EXPECT_EQ(scanned, nullptr);
    // A first line the store cannot hold makes the parser refuse the input.
    Document refused;
    EXPECT_EQ(scan("%!PS-Adobe-3.0 " + std::string(5000, 'v') + "\n", &refused),
              kResultDscUnreadable);
    EXPECT_EQ(refused, nullptr);
}

TEST(DscCommand, PrintsTheDocumentAsJson) {
    if (!testsupport::haveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to read the JSON";
    }
    testsupport::ScratchFolder folder;
    const std::string path = folder.file("doc.ps");
    testsupport::writeFile(
        path, "%!PS-Adobe-3.0\n%%Title: (A \"quoted\" \\\\ title\x01)\n%%BoundingBox: 1 2 3 4\n"
              "%%Pages: (atend)\n" +
                  pages(1, 8, 990) + "%%Trailer\n%%Pages: 8\n%%EOF\n");
    const std::string command = testsupport::buildBinFolder() + "/pdffilter dsc " + path;
    const std::string check =
        " | python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "print(d[\"isDsc\"], d[\"pagesDeclared\"], d[\"pageCount\"], d[\"boundingBox\"][\"urx\"], "
        "d[\"pages\"][0][\"label\"], d[\"dosEpsHeader\"], repr(d[\"title\"]))'";
    std::string output;
    ASSERT_EQ(testsupport::runCommand(command + check, &output), 0);
    EXPECT_EQ(output, "True 0 6 3 1 None '(A \"quoted\" \\\\\\\\ title\\x01)'\n");
    output.clear();
    ASSERT_EQ(testsupport::runCommand(command + " --all" + check, &output), 0);
    EXPECT_EQ(output, "True 8 8 3 1 None '(A \"quoted\" \\\\\\\\ title\\x01)'\n");
    // A header closed by "%%EndComments" stops the bounded parse; the
    // whole file is still read whole.
    const std::string closed = folder.file("closed.ps");
    testsupport::writeFile(closed, "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n" +
                                       pages(1, 8, 990) + "%%Trailer\n%%Pages: 8\n%%EOF\n");
    const std::string counts = " | python3 -c 'import json,sys; d=json.load(sys.stdin); "
                               "print(d[\"pagesDeclared\"], d[\"pageCount\"])'";
    output.clear();
    ASSERT_EQ(testsupport::runCommand(
                  testsupport::buildBinFolder() + "/pdffilter dsc " + closed + counts, &output),
              0);
    EXPECT_EQ(output, "0 0\n");
    output.clear();
    ASSERT_EQ(testsupport::runCommand(testsupport::buildBinFolder() + "/pdffilter dsc " + closed +
                                          " --all" + counts,
                                      &output),
              0);
    EXPECT_EQ(output, "8 8\n");
    EXPECT_EQ(testsupport::runCommand(testsupport::buildBinFolder() + "/pdffilter dsc 2>/dev/null"),
              2);
    EXPECT_EQ(testsupport::runCommand(testsupport::buildBinFolder() +
                                      "/pdffilter dsc /nonexistent 2>/dev/null"),
              1);
}

// The pages are written one at a time; the text must stay the layout of the
// JSON library's two-space dump, byte for byte, for every kind of page
// member: media, boxes, viewing orientations, texts that need escapes, and
// a document without pages.
TEST(DscCommand, WritesPagesInTheLayoutOfATwoSpaceDump) {
    if (!testsupport::haveProgram("python3")) {
        GTEST_SKIP() << "python3 is needed to read the JSON";
    }
    testsupport::ScratchFolder folder;
    const std::string withPages = folder.file("pages.ps");
    testsupport::writeFile(withPages,
                           "%!PS-Adobe-3.0\n%%Pages: (atend)\n"
                           "%%DocumentMedia: A4 595 842 80 white ()\n%%+ Odd 612.5 0.1 0 () ()\n"
                           "%%EndComments\n%%Page: (\"one\" \\ \x01\xff) 1\n"
                           "%%PageMedia: A4\n%%PageBoundingBox: -1 0 595 842\n"
                           "%%ViewingOrientation: 0 1 -1 0.25\n%%PageOrientation: Landscape\n"
                           "1 2 moveto\n%%Page: 2 2\n%%PageMedia: Odd\n"
                           "%%Page: 3 3\n%%PageBoundingBox: 0 0 10 10\n%%Trailer\n%%EOF\n");
    const std::string noPages = folder.file("none.ps");
    testsupport::writeFile(noPages, "%!PS-Adobe-3.0\n%%Title: none\n%%EndComments\n");
    // Python's dump of what it read, with the same indentation and the
    // characters left as they are, gives the library's layout.
    const std::string relaid = " | python3 -c 'import json,sys; t=sys.stdin.read(); "
                               "print(t == json.dumps(json.loads(t), indent=2, "
                               "ensure_ascii=False) + \"\\n\", json.loads(t)[\"pageCount\"])'";
    for (const auto& [file, pagesExpected] :
         {std::pair{withPages, std::string("3")}, std::pair{noPages, std::string("0")}}) {
        SCOPED_TRACE(file);
        std::string output;
        ASSERT_EQ(testsupport::runCommand(testsupport::buildBinFolder() + "/pdffilter dsc --all " +
                                              file + relaid,
                                          &output),
                  0);
        EXPECT_EQ(output, "True " + pagesExpected + "\n");
    }
}
