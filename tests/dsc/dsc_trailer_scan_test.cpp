// SPDX-License-Identifier: AGPL-3.0-or-later
// Values a header defers to the trailer, read from the end of the file, and
// the parse that reads past "%%EndComments".
#include "base/kernel_file.h"
#include "base/result.h"
#include "dsc/dsc_page_layout.h"
#include "dsc/dsc_scan.h"
#include "dsc/dsc_trailer_scan.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The scan functions hand out the document through a raw pointer. Wrapping it in Document right
// after the call frees it on each way out of a test, and a null pointer is left alone.
struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using Document = std::unique_ptr<DscDocument, DocumentRelease>;

// The content as a file of the kernel stand-in under a bare name.
KernelFile serve(const std::string& content) {
    // Each call registers its content under the same name. The checks here are EXPECT because the
    // ASSERT macros work only in functions that return void.
    EXPECT_EQ(kernelRegisterMemoryFile("dsc-trailer-input", content.data(), content.size()), 1);
    KernelFile file =
        KernelFile::open("dsc-trailer-input", kKernelOpenReadOnly, kKernelPermissionRead);
    EXPECT_TRUE(file.isOpen());
    return file;
}

DscPageLayout layoutOf(const std::string& content) {
    const KernelFile file = serve(content);
    return dscReadPageLayout(file.handle());
}

// For counts below 10 a page takes 12 bytes for its "%%Page:" line plus the padding and a line
// feed, so six pages with a padding of 1000 make 6078 bytes.
std::string pages(int count, size_t padding) {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        lines += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n" +
                 std::string(padding, 'x') + "\n";
    }
    return lines;
}

// The shape of an enscript file: box in the header, pages at the end.
const std::string kDeferredHeader =
    "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%Pages: (atend)\n%%EndComments\n";
// The page count matches the six pages most tests put before it, and the box differs from those
// the headers declare, so a value shows which end of the file it came from.
const std::string kTrailer = "%%Trailer\n%%BoundingBox: 18 36 577 806\n%%Pages: 6\n%%EOF\n";

} // namespace

TEST(DscTrailerScan, DeferredValuesComeFromTheEndWhereverTheBlocksFall) {
    // Page padding moves the trailer across every position within a block
    // and beyond the first five blocks.
    for (size_t padding = 900; padding < 2000; padding += 37) {
        SCOPED_TRACE(padding);
        const std::string content = kDeferredHeader + pages(6, padding) + kTrailer;
        const DscPageLayout layout = layoutOf(content);
        ASSERT_TRUE(layout.scanned);
        EXPECT_EQ(layout.pagesDeclared, 6);
        ASSERT_TRUE(layout.hasBoundingBox);
        EXPECT_EQ(layout.box.llx, 18);
        EXPECT_EQ(layout.box.ury, 806);
    }
    // The header alone leaves them unset, and says it deferred them.
    const KernelFile file = serve(kDeferredHeader + pages(6, 1000) + kTrailer);
    DscDocument* scanned = nullptr;
    ASSERT_EQ(dscScanFile(file.handle(), &scanned), kResultOk);
    const Document header(scanned);
    EXPECT_EQ(header->pagesDeclared, 0);
    EXPECT_EQ(header->boundingBox, nullptr);
    // The zero count and the null box alone can't tell "deferred" from "never mentioned". These
    // two bits do, and they decide what is taken from the trailer.
    EXPECT_EQ(header->deferred, kDscDeferredPages | kDscDeferredBoundingBox);
}

TEST(DscTrailerScan, OnlyDeferredValuesAreTakenFromTheTrailer) {
    const std::string content = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 50\n%%Pages: (atend)\n"
                                "%%EndComments\n" +
                                pages(6, 1000) + kTrailer;
    const DscPageLayout layout = layoutOf(content);
    EXPECT_EQ(layout.pagesDeclared, 6);
    // The trailer's box would give 577 here. Just the page count was marked "(atend)", so it alone
    // is replaced.
    EXPECT_EQ(layout.box.urx, 100); // the header's box stays
    // Nothing deferred: the trailer is not read at all.
    const DscPageLayout plain =
        layoutOf("%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n" + pages(6, 1000) + kTrailer);
    EXPECT_EQ(plain.pagesDeclared, 2);
    // The trailer does hold a box, but the header never deferred one, so none is reported.
    EXPECT_FALSE(plain.hasBoundingBox);
}

TEST(DscTrailerScan, TheTrailerLineMustStartALineWithinTheLastBlocks) {
    struct Case {
        const char* name;
        std::string tail; // behind the pages
        int32_t pages;
    };
    const std::string fill = "% " + std::string(98, 'f') + "\n"; // 101 bytes
    std::string fills;
    for (int i = 0; i < 81; ++i) {
        fills += fill;
    }
    // "%%Trailer\n" + "%%Pages: 6\n" + 81 lines of 101 bytes = 8202 bytes.
    const std::string pagesSix = "%%Pages: 6\n";
    // The two lines before the fill take 10 + 11 = 21 bytes, hence the subtraction. The fill may
    // end in the middle of a line, which doesn't matter to the search.
    const std::string within = "%%Trailer\n" + pagesSix + fills.substr(0, 8192 - 21);
    // One more byte of fill pushes the first "%" of "%%Trailer" out of the last 8192 bytes. The
    // line is then not found and the count stays 0, although "%%Pages: 6" is still within reach.
    const std::string beyond = "%%Trailer\n" + pagesSix + fills.substr(0, 8193 - 21);
    ASSERT_EQ(within.size(), 8192u);
    const Case cases[] = {
        {"exactly the last 8 blocks", within, 6},
        {"one byte more", beyond, 0},
        {"inside a line", "% not a %%Trailer\n%%Pages: 6\n", 0},
        {"the last of two", "%%Trailer\n%%Pages: 4\n%%Trailer\n%%Pages: 6\n", 6},
        {"CR line ends", "%%Trailer\r%%Pages: 6\r%%EOF\r", 6},
        {"no trailer", "%%Pages: 6\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages end with a line feed, so each tail starts a line. In the case of exactly 8
        // blocks that line feed lies one byte before them, and the trailer still counts.
        const std::string content = kDeferredHeader + pages(6, 1000) + c.tail;
        EXPECT_EQ(layoutOf(content).pagesDeclared, c.pages);
    }
    // A file shorter than the blocks: its first byte starts a line.
    const std::string whole = "%%Trailer\n%%Pages: 3\n";
    const KernelFile file = serve(whole);
    DscDocument* scanned = nullptr;
    // Called directly, without a header scan before it: the trailer scan needs no deferred marks
    // to read the values.
    ASSERT_EQ(dscScanTrailer(file.handle(), &scanned), kResultOk);
    const Document trailer(scanned);
    EXPECT_EQ(trailer->pagesDeclared, 3);
}

TEST(DscTrailerScan, ADosEpsTrailerEndsWithItsPostScriptPart) {
    // The 6000 line feeds keep this part's trailer more than five blocks of 1024 bytes away from
    // its header, so reading the start of the file doesn't reach it.
    const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\n"
                                   "%%EndComments\n" +
                                   std::string(6000, '\n') + "%%Trailer\n%%BoundingBox: 1 2 3 4\n";
    // A decoy behind the PostScript part. It also lies near the end of the file, so a search for
    // the last trailer in the whole file would return 9 9 99 99.
    const std::string preview = "\n%%Trailer\n%%BoundingBox: 9 9 99 99\n";
    // The header is built as 4 signature bytes, six 4-byte numbers and 2 closing bytes, 30 in all.
    // The numbers are the start and length of the PostScript part, an empty pair, then the start
    // and length of the preview.
    std::string header = "\xC5\xD0\xD3\xC6";
    for (const uint32_t value :
         {30u, static_cast<uint32_t>(postScript.size()), 0u, 0u,
          static_cast<uint32_t>(30 + postScript.size()), static_cast<uint32_t>(preview.size())}) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: 30 becomes 1E 00 00 00. Appending single characters also keeps
            // the zero bytes, which a C string would end at.
            header += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }
    header += "\xFF\xFF";
    ASSERT_EQ(header.size(), 30u);
    const DscPageLayout layout = layoutOf(header + postScript + preview);
    ASSERT_TRUE(layout.hasBoundingBox);
    EXPECT_EQ(layout.box.llx, 1);
    EXPECT_EQ(layout.box.ury, 4);
}

TEST(DscTrailerScan, TheMediumIsTheDefaultsOneOrTheFirstDeclared) {
    struct Case {
        const char* name;
        std::string content;
        bool hasMedia;
        float width, height;
    };
    const std::string groff = "%!PS-Adobe-3.0\n%%DocumentMedia: Default 595 842 0 () ()\n"
                              "%%EndComments\n%%BeginDefaults\n%%PageMedia: Default\n"
                              "%%EndDefaults\n";
    // The "%%+" line continues the media list, so Small comes first and Large second. Only a
    // defaults section that names Large can make the result 300 by 400.
    const std::string two = "%!PS-Adobe-3.0\n%%DocumentMedia: Small 100 200 0 () ()\n"
                            "%%+ Large 300 400 0 () ()\n%%EndComments\n";
    const Case cases[] = {
        {"groff", groff, true, 595, 842},
        {"the defaults name the second",
         two + "%%BeginDefaults\n%%PageMedia: Large\n"
               "%%EndDefaults\n",
         true, 300, 400},
        {"no defaults: the first", two + "%%BeginProlog\n", true, 100, 200},
        {"open header", "%!PS-Adobe-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n%%Page: 1 1\n", true,
         420, 595},
        {"none", "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DscPageLayout layout = layoutOf(c.content);
        EXPECT_EQ(layout.hasMedia, c.hasMedia);
        // Comparing floats for equality works here because whole numbers of this size are
        // represented exactly. Without a medium both sizes are 0.
        EXPECT_EQ(layout.mediaWidth, c.width);
        EXPECT_EQ(layout.mediaHeight, c.height);
    }
}

TEST(DscWholeFile, ParsesPastTheEndOfTheHeader) {
    const std::string header = "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n";
    const std::string content = header + "%%BeginProlog\n%%EndComments\n%%EndProlog\n" +
                                pages(3, 2000) + "%%Trailer\n%%Pages: 3\n%%EOF\n";
    const KernelFile file = serve(content);
    DscDocument* scanned = nullptr;
    ASSERT_EQ(dscScanBlocks(file.handle(), kDscScanWholeFile, &scanned), kResultOk);
    const Document whole(scanned);
    // The offset is the one just past the "%%EndComments" line: 15 + 17 + 14 = 46 bytes. The
    // prolog begins at that same offset, so the two sections meet without a gap.
    EXPECT_EQ(whole->endComments, header.size()); // the line closing the header is its last
    EXPECT_EQ(whole->beginProlog, header.size());
    EXPECT_EQ(whole->pageCount, 3u); // a stray "%%EndComments" later is passed over
    // The parse reaches the trailer by itself, so the deferred count is filled in without a call
    // to dscScanTrailer.
    EXPECT_EQ(whole->pagesDeclared, 3);
    EXPECT_EQ(whole->beginTrailer, content.find("%%Trailer"));
    // The bounded scan still stops at the header's end.
    DscDocument* first = nullptr;
    ASSERT_EQ(dscScanFile(file.handle(), &first), kResultOk);
    const Document bounded(first);
    EXPECT_EQ(bounded->status, 1);
    // The prolog starts right behind the header, so an offset of 0 shows that the scan went no
    // further.
    EXPECT_EQ(bounded->beginProlog, 0u);
}

// A read that fails on the way to the trailer leaves the deferred values
// unset and nothing behind; the header's own values still count.
TEST(DscTrailerScan, FailedReadsLeaveTheDeferredValuesUnset) {
    const std::string content = "%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4\n%%Pages: (atend)\n"
                                "%%EndComments\n" +
                                pages(6, 1000) + kTrailer;
    // Guards the test itself: at least one round must read the header and then fail on the
    // trailer, or the loop would pass without having met that case.
    bool sawHeaderOnly = false;
    for (int64_t reads = 0; reads < 16; ++reads) {
        SCOPED_TRACE(reads);
        const KernelFile file = serve(content);
        // Armed after the file is open, so the fault hits the scans and not the opening. It is set
        // once for both calls below and switched off with -1 before the next round.
        kernelFaultReadsAfter(reads);
        const DscPageLayout layout = dscReadPageLayout(file.handle());
        DscDocument* trailer = nullptr;
        const Result scanned = dscScanTrailer(file.handle(), &trailer);
        kernelFaultReadsAfter(-1);
        const Document release(trailer);
        // A document is handed out if and only if the scan succeeds, so a failed one leaves
        // nothing to free.
        EXPECT_EQ(scanned.ok(), trailer != nullptr);
        if (!layout.scanned) {
            continue;
        }
        EXPECT_EQ(layout.box.urx, 3);
        // Either the trailer was read or the count was left alone, with no value in between.
        EXPECT_TRUE(layout.pagesDeclared == 0 || layout.pagesDeclared == 6);
        sawHeaderOnly = sawHeaderOnly || layout.pagesDeclared == 0;
    }
    EXPECT_TRUE(sawHeaderOnly);
    const DscPageLayout whole = layoutOf(content);
    EXPECT_EQ(whole.pagesDeclared, 6);
}

// A page that gives its own size is drawn at it: the medium it names first
// (a generator's page box may be the box of its ink), else its own box, else
// the document's. A one-page document keeps the bounded read.
TEST(DscPageLayout, PagesOfTheirOwnSize) {
    const std::string content =
        "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: 4\n"
        "%%DocumentMedia: Letter 612 792 0 () ()\n%%+ A5 420 595 0 () ()\n%%EndComments\n"
        "%%Page: 1 1\nshowpage\n"
        "%%Page: 2 2\n%%PageMedia: A5\n%%PageBoundingBox: 30 40 300 400\nshowpage\n"
        "%%Page: 3 3\n%%PageBoundingBox: 10 20 410 620\nshowpage\n"
        "%%Page: 4 4\n%%PageMedia: Unknown\nshowpage\n%%EOF\n";
    const DscPageLayout layout = layoutOf(content);
    ASSERT_TRUE(layout.pagesRead);
    ASSERT_EQ(layout.pages.size(), 4u);
    struct Case {
        int32_t page;
        bool hasBox;
        int32_t urx;      // of the box, when it has one
        float mediaWidth; // of the medium otherwise
    };
    for (const Case& c : {Case{1, true, 612, 0}, Case{2, false, 0, 420}, Case{3, true, 410, 0},
                          Case{4, true, 612, 0}, Case{5, true, 612, 0}, Case{0, true, 612, 0}}) {
        SCOPED_TRACE(c.page);
        const DscPageLayout ofPage = dscLayoutOfPage(layout, c.page);
        EXPECT_EQ(ofPage.hasBoundingBox, c.hasBox);
        if (c.hasBox) {
            EXPECT_EQ(ofPage.box.urx, c.urx);
        } else {
            EXPECT_TRUE(ofPage.hasMedia);
            EXPECT_EQ(ofPage.mediaWidth, c.mediaWidth);
            EXPECT_EQ(ofPage.mediaHeight, 595.0f);
        }
    }
    const DscPageLayout onePage =
        layoutOf("%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                 "%%PageBoundingBox: 10 20 410 620\nshowpage\n");
    EXPECT_FALSE(onePage.pagesRead);
    EXPECT_FALSE(dscLayoutOfPage(onePage, 1).hasBoundingBox);
}
