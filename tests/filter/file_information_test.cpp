// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo on hand-written PDF, PostScript and EPS files: sizes, rotation,
// page selection, the depth table, rounding, image size, hostile boxes and
// the failures that pass through.
#include "info_request.h"
#include "pdf_fixture.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "filter/file_information.h"
#include "filter/file_information_sizes.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using fixture::PageSpec;
using fixture::PdfLayout;

// Writes small PDF, PostScript and EPS files into a scratch folder, sends them through callInfo to
// fltInfo and compares the result code, the FileInfo and the written-back request fields with
// numbers worked out by hand. The write helpers and onePage return a path, at() supplies the
// resolution, and a test then changes the few arguments it is about. Much of the checking is
// table-driven, with SCOPED_TRACE naming the failing row. The folder belongs to one test, so file
// names need to differ only within a test, and only while the earlier file is still needed.
class FileInformation : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const PdfLayout& spec) {
        const std::string path = folder_.file(name);
        testsupport::writeFile(path, fixture::buildPdf(spec));
        return path;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder_.file(name);
        testsupport::writeFile(path, text);
        return path;
    }
    // The name is fixed, so a second call in the same test overwrites the first page; inspect the
    // returned path before asking for another.
    std::string onePage(const PageSpec& page) {
        PdfLayout spec;
        spec.pages.push_back(page);
        return write("page.pdf", spec);
    }
    testsupport::ScratchFolder folder_;
};

// Both axes get the same resolution and the other arguments keep their defaults. At 72 dpi one PDF
// unit is one pixel, which is why many tests use it.
InfoArguments at(int dpi) {
    InfoArguments a;
    a.xResolution = a.yResolution = dpi;
    return a;
}

// Comment lines that make a short PostScript text long enough to be sorted.
const std::string kPadding =
    "% padding line of the test file, long enough for the signature test\n";

TEST_F(FileInformation, PdfSizesAndRotation) {
    struct Case {
        const char* rotate;
        int width, height;
    };
    // Letter at 300 dpi is 612 * 300 / 72 = 2550 by 792 * 300 / 72 = 3300. A quarter turn swaps
    // the two; -90 counts as 270 and 450 as 90, so angles outside 0 to 359 have to be reduced
    // first.
    const Case cases[] = {{"", 2550, 3300},    {"90", 3300, 2550},  {"180", 2550, 3300},
                          {"270", 3300, 2550}, {"-90", 3300, 2550}, {"450", 3300, 2550}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        const InfoCall call = callInfo(onePage({"[0 0 612 792]", "", c.rotate, ""}), at(300));
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.format, kFormatPdf);
        EXPECT_EQ(call.info.width, c.width);
        EXPECT_EQ(call.info.height, c.height);
        EXPECT_EQ(call.info.bitsPerPixel, 24);
        EXPECT_EQ(call.info.totalPages, 1);
        EXPECT_EQ(call.info.pageNumber, 1);
        EXPECT_EQ(call.info.word40, 4);
        EXPECT_EQ(call.info.xResolution, 300);
        EXPECT_EQ(call.info.yResolution, 300);
        // Lines are padded to whole 32-bit words: 2550 pixels take 61200 bits, which round up to
        // 1913 words or 7652 bytes, and 3300 lines make 25251600 bytes.
        EXPECT_EQ(call.info.imageSize, (24 * c.width + 31) / 32 * 4 * c.height);
        // The request is changed by the call: for a PDF the fixed-media bit comes back set.
        EXPECT_EQ(call.renderFlags & kRenderFlagFixedMedia, kRenderFlagFixedMedia);
    }
}

TEST_F(FileInformation, RoundingAndImageSize) {
    // 100.5 rounds down, 100.51 up; 3 x 2 at 24 bits is 12 bytes a line.
    InfoCall call = callInfo(onePage({"[0 0 100.5 100.51]"}), at(72));
    ASSERT_EQ(call.result, kResultOk);
    EXPECT_EQ(call.info.width, 100);
    EXPECT_EQ(call.info.height, 101);
    call = callInfo(onePage({"[0 0 3 2]"}), at(72));
    ASSERT_EQ(call.result, kResultOk);
    EXPECT_EQ(call.info.imageSize, 24);
    InfoArguments oneBit = at(72);
    oneBit.bitsPerPixel = 1;
    call = callInfo(onePage({"[0 0 33 2]"}), oneBit);
    EXPECT_EQ(call.info.imageSize, 16); // 33 bits round up to 8 bytes

    // The helpers are also checked directly. 637.5 is the width of a Letter page at 75 dpi, 612 *
    // 75 / 72, and has to become 637.
    EXPECT_EQ(roundHalfDown(100.5), 100);
    EXPECT_EQ(roundHalfDown(100.51), 101);
    EXPECT_EQ(roundHalfDown(637.5), 637);
    EXPECT_EQ(imageSizeOf(3, 2, 24), 24);
    EXPECT_EQ(imageSizeOf(1, 1, 1), 4);
    // 50000 pixels at 24 bits are 150000 bytes a line, and 50000 lines make 7.5e9 bytes, more than
    // an int32_t holds. Such sizes and negative ones give -1 instead of a wrapped number.
    EXPECT_EQ(imageSizeOf(50000, 50000, 24), -1);
    EXPECT_EQ(imageSizeOf(-1, 1, 24), -1);
    // A size is accepted from one pixel up to 2147483647. 0.5 rounds down to 0 and is refused,
    // 2147483648 is one too many, and NaN needs care because every ordered comparison with it is
    // false.
    int32_t pixels = 0;
    EXPECT_FALSE(roundedPixels(std::numeric_limits<double>::infinity(), &pixels));
    EXPECT_FALSE(roundedPixels(std::numeric_limits<double>::quiet_NaN(), &pixels));
    EXPECT_FALSE(roundedPixels(0.5, &pixels));
    EXPECT_FALSE(roundedPixels(-3, &pixels));
    EXPECT_FALSE(roundedPixels(2147483648.0, &pixels));
    EXPECT_TRUE(roundedPixels(2147483647.0, &pixels));
}

TEST_F(FileInformation, PageSelectionIsWrittenBack) {
    PdfLayout spec;
    // Each page has its own size, so the width shows which page was really measured and not just
    // which number was reported.
    spec.pages = {{"[0 0 100 100]"}, {"[0 0 200 200]"}, {"[0 0 300 300]"}};
    const std::string path = write("three.pdf", spec);
    // Requests below 1 select the first page and requests past the end the last: 7 of 3 pages
    // gives page 3, and so a width of 300.
    const std::pair<int, int> cases[] = {{0, 1}, {-1, 1}, {2, 2}, {3, 3}, {7, 3}};
    for (const auto& [requested, selected] : cases) {
        InfoArguments a = at(72);
        a.page = requested;
        const InfoCall call = callInfo(path, a);
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.pageNumber, selected) << requested;
        EXPECT_EQ(call.pageWrittenBack, selected) << requested;
        EXPECT_EQ(call.info.totalPages, 3);
        EXPECT_EQ(call.info.width, selected * 100);
    }
    // PostScript without structure comments counts as one page, so a request for page 5 comes back
    // as page 1.
    const std::string ps = write("one.ps", "%!\n" + kPadding + "showpage\n");
    InfoArguments a = at(72);
    a.page = 5;
    const InfoCall call = callInfo(ps, a);
    ASSERT_EQ(call.result, kResultOk);
    EXPECT_EQ(call.info.pageNumber, 1);
    EXPECT_EQ(call.pageWrittenBack, 1);
}

TEST_F(FileInformation, DepthTableOnOwnFiles) {
    // The number that the first extra object gets in a one-page layout. The page resources have to
    // refer to it, so it changes if the layout here gets more pages.
    const int image = fixture::firstExtraObject(1);
    // A requested depth of 0 leaves the choice to fltInfo; the other requested values come back
    // unchanged, whatever the image or the origin of the file. The own field decides whether the
    // PDF is built with the own header.
    struct Case {
        const char* name;
        int bits;
        const char* procSet;
        const char* imageName;
        bool own;
        int requested;
        int expected;
    };
    // The image decides only in an own file and under the name Im1. Depths 2 and 4 both give 4,
    // depth 8 gives 8 for /ImageB and /ImageI but 24 for /ImageC, and depth 16 gives 24. A foreign
    // file or an image named Im2 gives 24 even when the image has 1 bit.
    const Case cases[] = {
        {"1 bit", 1, "[/PDF /ImageB]", "Im1", true, 0, 1},
        {"2 bits", 2, "[/PDF /ImageI]", "Im1", true, 0, 4},
        {"4 bits", 4, "[/PDF /ImageI]", "Im1", true, 0, 4},
        {"8 gray", 8, "[/PDF /ImageB]", "Im1", true, 0, 8},
        {"8 indexed", 8, "[/PDF /ImageI]", "Im1", true, 0, 8},
        {"8 colour", 8, "[/PDF /ImageC]", "Im1", true, 0, 24},
        {"16 bits", 16, "[/PDF /ImageB]", "Im1", true, 0, 24},
        {"later page's image", 1, "[/PDF /ImageB]", "Im2", true, 0, 24},
        {"foreign file", 1, "[/PDF /ImageB]", "Im1", false, 0, 24},
        {"requested 1 on colour", 8, "[/PDF /ImageC]", "Im1", true, 1, 1},
        {"requested 1 on foreign", 8, "[/PDF /ImageC]", "Im1", false, 1, 1},
        {"requested 8 on 1 bit", 1, "[/PDF /ImageB]", "Im1", true, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfLayout spec;
        spec.pages.push_back(
            {"[0 0 612 792]", "", "", fixture::imageResources(c.imageName, image, c.procSet)});
        spec.extraObjects = {fixture::imageObject(c.bits)};
        spec.ownHeader = c.own;
        InfoArguments a = at(72);
        a.bitsPerPixel = c.requested;
        const InfoCall call = callInfo(write("depth.pdf", spec), a);
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.bitsPerPixel, c.expected);
    }
    // An own header whose length stamp is off is not an own file.
    PdfLayout spec;
    spec.pages.push_back(
        {"[0 0 612 792]", "", "", fixture::imageResources("Im1", image, "[/PDF /ImageB]")});
    spec.extraObjects = {fixture::imageObject(1)};
    spec.ownHeader = true;
    fixture::Bytes bytes = fixture::buildPdf(spec);
    // One byte more than the length in the header. The file otherwise matches the first row of the
    // table, which gives 1, so the 24 expected below can come only from this byte.
    bytes.push_back('\n');
    const std::string path = folder_.file("stamp.pdf");
    testsupport::writeFile(path, bytes);
    EXPECT_EQ(callInfo(path, at(72)).info.bitsPerPixel, 24);
    // A depth of -1 matches no row and gives 0, which is not a usable depth.
    EXPECT_EQ(depthForImageDepth(-1), 0);
}

TEST_F(FileInformation, PostScriptDefaultAndEpsBoxes) {
    const std::string plain = write("plain.ps", "%!\n" + kPadding + "showpage\n");
    struct Case {
        const char* name;
        std::string path;
        int dpi;
        int flags;
        int format, width, height, pages;
    };
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n";
    // All files are written while the table is built and read afterwards, so each needs a name of
    // its own. Without a box the page is Letter: 816 by 1056 at 96 dpi. A box off the origin gives
    // its extent, 110 - 10 by 60 - 10, but Letter under fixed media, while a box at the origin
    // keeps its size there, doubled at 144 dpi. Corners in reverse order off the origin are put
    // right; a negative box at the origin falls back to Letter. A page count of -3 becomes 1.
    const std::vector<Case> cases = {
        {"no DSC 96", plain, 96, 0, kFormatPostScript, 816, 1056, 1},
        {"no DSC 75", plain, 75, 0, kFormatPostScript, 637, 825, 1},
        {"EPS at origin",
         write("a.eps", eps + "%%BoundingBox: 0 0 100 50\n%%EndComments\n" + kPadding), 72, 0,
         kFormatEps, 100, 50, 1},
        {"EPS off origin",
         write("b.eps", eps + "%%BoundingBox: 10 10 110 60\n%%EndComments\n" + kPadding), 72, 0,
         kFormatEps, 100, 50, 1},
        {"EPS off origin, fixed media",
         write("c.eps", eps + "%%BoundingBox: 10 10 110 60\n%%EndComments\n" + kPadding), 72,
         kRenderFlagFixedMedia, kFormatEps, 612, 792, 1},
        {"EPS at origin, fixed media",
         write("d.eps", eps + "%%BoundingBox: 0 0 100 50\n%%EndComments\n" + kPadding), 144,
         kRenderFlagFixedMedia, kFormatEps, 200, 100, 1},
        {"DSC pages", write("e.ps", "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n" + kPadding), 72,
         0, kFormatPostScript, 612, 792, 4},
        {"pages -3", write("f.ps", "%!PS-Adobe-3.0\n%%Pages: -3\n%%EndComments\n" + kPadding), 72,
         0, kFormatPostScript, 612, 792, 1},
        {"negative box at origin",
         write("h.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 -100 -50\n%%EndComments\n" + kPadding),
         72, 0, kFormatPostScript, 612, 792, 1},
        {"reversed box off origin",
         write("i.eps", eps + "%%BoundingBox: 110 60 10 10\n%%EndComments\n" + kPadding), 72, 0,
         kFormatEps, 100, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoArguments a = at(c.dpi);
        a.renderFlags = c.flags;
        const InfoCall call = callInfo(c.path, a);
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.format, c.format);
        EXPECT_EQ(call.info.width, c.width);
        EXPECT_EQ(call.info.height, c.height);
        EXPECT_EQ(call.info.totalPages, c.pages);
        EXPECT_EQ(call.info.bitsPerPixel, 24);
        EXPECT_EQ(call.renderFlags, c.flags); // only PDF sets the fixed-media bit
    }
}

// The shapes of groff, enscript and a2ps files: a medium without a box, and
// a box off the origin whose page count waits in the trailer.
TEST_F(FileInformation, PostScriptMediaAndDeferredPages) {
    const std::string groffA4 =
        write("a4.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n%%DocumentMedia: Default 595 842 0 () ()\n"
                       "%%EndComments\n%%BeginDefaults\n%%PageMedia: Default\n%%EndDefaults\n" +
                           kPadding);
    const std::string groffA5 =
        write("a5.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n%%DocumentMedia: Default 420 595 0 () ()\n"
                       "%%EndComments\n" +
                           kPadding);
    // Six pages of more than 1500 bytes each put over 9000 bytes between the header and the
    // trailer, so values deferred with (atend) cannot be found next to the header comments.
    std::string body;
    for (int i = 1; i <= 6; ++i) {
        body += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\n" +
                std::string(1500, '%') + "\nshowpage\n";
    }
    const std::string enscript =
        write("enscript.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 18 36 577 806\n%%Pages: (atend)\n"
                             "%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n" +
                                 body + "%%Trailer\n%%Pages: 6\n%%EOF\n");
    // The box stands in the trailer and there is no %%Pages comment, so the page count stays 1
    // although six %%Page comments follow.
    const std::string boxAtend =
        write("atend.ps", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndComments\n" + body +
                              "%%Trailer\n%%BoundingBox: 0 0 300 400\n%%EOF\n");
    struct Case {
        const char* name;
        std::string path;
        int dpi, flags, page;
        int width, height, pages, pageNumber;
    };
    // The A4 medium at 300 dpi is 595 * 300 / 72 = 2479.17 by 842 * 300 / 72 = 3508.33, rounded to
    // 2479 by 3508, and fixed media does not change it. The enscript box is 577 - 18 = 559 by 806
    // - 36 = 770; with fixed media that file becomes Letter, not its A4 medium. The trailer box of
    // 300 by 400 doubles at 144 dpi.
    const Case cases[] = {
        {"groff A4", groffA4, 72, 0, 1, 595, 842, 1, 1},
        {"groff A4 at 300", groffA4, 300, 0, 1, 2479, 3508, 1, 1},
        {"groff A4, fixed media", groffA4, 300, kRenderFlagFixedMedia, 1, 2479, 3508, 1, 1},
        {"groff A5 at 300", groffA5, 300, 0, 1, 1750, 2479, 1, 1},
        // The box decides before the medium; its size stays the box's.
        {"enscript page 3", enscript, 72, 0, 3, 559, 770, 6, 3},
        {"enscript page 9", enscript, 72, 0, 9, 559, 770, 6, 6},
        {"enscript, fixed media", enscript, 72, kRenderFlagFixedMedia, 1, 612, 792, 6, 1},
        {"box in the trailer", boxAtend, 144, 0, 1, 600, 800, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoArguments a = at(c.dpi);
        a.renderFlags = c.flags;
        a.page = c.page;
        const InfoCall call = callInfo(c.path, a);
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.format, kFormatPostScript);
        EXPECT_EQ(call.info.width, c.width);
        EXPECT_EQ(call.info.height, c.height);
        EXPECT_EQ(call.info.totalPages, c.pages);
        EXPECT_EQ(call.info.pageNumber, c.pageNumber);
        EXPECT_EQ(call.pageWrittenBack, c.pageNumber);
    }
}

// A page too large for a bitmap is refused at every resolution, with the
// refused size left in the FileInfo; a box or medium below one pixel keeps
// the Letter default as before.
TEST_F(FileInformation, PostScriptPagesTooLargeAreRefused) {
    const auto header = [&](const char* name, const std::string& comments) {
        return write(name, "%!PS-Adobe-3.0\n" + comments + "%%EndComments\n" + kPadding);
    };
    const std::string hugeBox = header("huge.ps", "%%BoundingBox: 0 0 2000000000 2000000000\n");
    const std::string wideBox = header("wide.ps", "%%BoundingBox: 10 10 100010 100010\n");
    const std::string hugeMedium =
        header("medium.ps", "%%DocumentMedia: Big 100000 100000 0 () ()\n");
    struct Case {
        const char* name;
        std::string path;
        int dpi;
        int width, height; // of the refused page
    };
    // At 72 dpi the huge box still fits an int32_t as a pixel size but not as an image. At 300 dpi
    // it would be about 8.3e9 pixels wide and is reported as INT32_MAX. The medium at 600 dpi is
    // 100000 * 600 / 72, or 833333. Letter at 20000000 dpi is 170000000 by 220000000, so a default
    // page can be refused as well.
    const Case cases[] = {
        {"huge box at 72", hugeBox, 72, 2000000000, 2000000000},
        {"huge box at 300", hugeBox, 300, INT32_MAX, INT32_MAX},
        {"box off origin at 72", wideBox, 72, 100000, 100000},
        {"box off origin at 1", wideBox, 1, 1389, 1389}, // fits: see below
        {"medium at 72", hugeMedium, 72, 100000, 100000},
        {"medium at 600", hugeMedium, 600, 833333, 833333},
        {"Letter at a huge resolution", header("plain.ps", ""), 20000000, 170000000, 220000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InfoCall call = callInfo(c.path, at(c.dpi));
        // A resolution of 1 marks the one row that fits: 100000 / 72 rounds to 1389 pixels, and an
        // image of 4168 bytes a line and 1389 lines is under 6 million bytes. Another row at 1 dpi
        // would also be expected to succeed.
        if (c.dpi == 1) {
            ASSERT_EQ(call.result, kResultOk);
        } else {
            ASSERT_EQ(call.result, kResultInvalidRequest);
            EXPECT_EQ(call.info.imageSize, 0);
        }
        EXPECT_EQ(call.info.width, c.width);
        EXPECT_EQ(call.info.height, c.height);
    }
    // The image size counts too: 30000 x 30000 fits 32 bits as a pixel
    // size, not as a 24-bit image, but does as a 1-bit one.
    const std::string large = header("large.ps", "%%BoundingBox: 0 0 30000 30000\n");
    EXPECT_EQ(callInfo(large, at(72)).result, kResultInvalidRequest);
    InfoArguments bilevel = at(72);
    bilevel.bitsPerPixel = 1;
    EXPECT_EQ(callInfo(large, bilevel).result, kResultOk);
    // Only the page's own size is refused: a small box at a resolution where
    // the Letter default would be too large is that box (it was refused as
    // the Letter page).
    const InfoCall small = callInfo(header("small.ps", "%%BoundingBox: 0 0 100 50\n"), at(7200));
    ASSERT_EQ(small.result, kResultOk);
    EXPECT_EQ(small.info.width, 10000);
    EXPECT_EQ(small.info.height, 5000);
    // A negative box, an empty box off the origin and a medium of zero size have no usable extent,
    // so the page stays Letter and is not refused.
    for (const char* degenerate : {"%%BoundingBox: 0 0 -100 -50\n", "%%BoundingBox: 5 5 5 5\n",
                                   "%%DocumentMedia: None 0 0 0 () ()\n"}) {
        SCOPED_TRACE(degenerate);
        const InfoCall call = callInfo(header("degenerate.ps", degenerate), at(72));
        ASSERT_EQ(call.result, kResultOk);
        EXPECT_EQ(call.info.width, 612);
        EXPECT_EQ(call.info.height, 792);
    }
}

TEST_F(FileInformation, HostilePdfBoxesAreRefused) {
    struct Case {
        const char* name;
        PageSpec page;
        int dpi;
        Result expected;
    };
    // Three different limits are met. 1e9 units at 72 dpi are a valid pixel width but too large an
    // image; at 300 dpi they are about 4.2e9 pixels, too wide for an int32_t; 1e40 exceeds the
    // largest float, about 3.4e38. The 0.1 crop box rounds to zero pixels. Reversed or negative
    // corners are put in order and pass, as does 14400 by 200 with 8.64 million bytes.
    const Case cases[] = {
        {"1e9 at 72: image too large", {"[0 0 1000000000 1000000000]"}, 72, kResultInvalidRequest},
        {"1e9 at 300: width too large",
         {"[0 0 1000000000 1000000000]"},
         300,
         kResultInvalidRequest},
        {"beyond float", {"[0 0 1" + std::string(40, '0') + " 792]"}, 72, kResultInvalidRequest},
        {"sliver crop", {"[0 0 612 792]", "[0 0 0.1 0.1]"}, 72, kResultInvalidRequest},
        {"reversed MediaBox is normalised", {"[612 792 0 0]"}, 72, kResultOk},
        {"negative MediaBox is normalised", {"[0 0 -612 -792]"}, 72, kResultOk},
        {"wide but sane", {"[0 0 14400 200]"}, 72, kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InfoCall call = callInfo(onePage(c.page), at(c.dpi));
        EXPECT_EQ(call.result, c.expected);
        if (c.expected != kResultOk) {
            // Partly filled, as for every inspection failure.
            EXPECT_EQ(call.info.word40, 4);
        }
    }
}

TEST_F(FileInformation, RefusalsPassThrough) {
    PdfLayout spec;
    spec.pages.push_back({});
    spec.ownHeader = true;
    spec.encrypted = true;
    // A is the user password and B the owner password. Either one opens the file, and C, which is
    // neither, gives kResultWrongPassword.
    spec.encryption = {2, -4, "A", "B"};
    const std::string encrypted = write("enc.pdf", spec);
    InfoArguments a = at(72);
    a.password = "A";
    EXPECT_EQ(callInfo(encrypted, a).result, kResultOk);
    a.password = "B"; // the owner password reads as well
    EXPECT_EQ(callInfo(encrypted, a).result, kResultOk);
    a.password = "C";
    EXPECT_EQ(callInfo(encrypted, a).result, kResultWrongPassword);
    a.password = "";
    EXPECT_EQ(callInfo(encrypted, a).result, kResultDamaged);

    // Written without the padding, this text has 12 bytes and fails as a read before its format
    // matters. The next two files are padded so that they get past that step and are judged by
    // their contents.
    EXPECT_EQ(callInfo(write("short.ps", std::string("%!\nshowpage\n"))).result, kResultReadFailed);
    EXPECT_EQ(callInfo(write("raster.ps", "%!\n/dopic { } def /picstr 10 string def\n" + kPadding))
                  .result,
              kResultNotOurFormat);
    // The header is enough to take the file for a PDF, but nothing after it can be read as one, so
    // the result is damaged and not a foreign format.
    EXPECT_EQ(callInfo(write("damaged.pdf", "%PDF-1.4\n" + kPadding + kPadding)).result,
              kResultDamaged);
    EXPECT_EQ(fltInfo(nullptr), kResultInvalidRequest);
}

TEST_F(FileInformation, PasswordFieldNeedNotBeTerminated) {
    PdfLayout spec;
    spec.pages.push_back({});
    spec.encrypted = true;
    // Exactly as long as the password field, so no room is left for a terminating zero. Reading
    // the field as a C string would run on into whatever follows it.
    const std::string full(64, 'p');
    spec.encryption = {3, -4, full, "owner"};
    const std::string path = write("full.pdf", spec);
    // Built by hand so that all 64 bytes of the field can be filled. The KernelFile has to outlive
    // the fltInfo call, which works on its handle.
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    FileInfo info{};
    FileOptions options{};
    FileInfoRequest request{};
    request.fileName = path.c_str();
    request.fileHandle = file.handle();
    request.fileInfo = &info;
    request.fileOptions = &options;
    request.options.xResolution = request.options.yResolution = 72;
    std::memcpy(request.options.password, full.data(), 64); // no terminating zero
    EXPECT_EQ(fltInfo(&request), kResultOk);
}

} // namespace
