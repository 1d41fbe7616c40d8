// SPDX-License-Identifier: AGPL-3.0-or-later
// Page facts of hand-written PDFs: boxes, rotation, page clamping, the image
// depth walk of own files, and the failures.
#include "pdf_fixture.h"
#include "pdfread/page_inspection.h"

#include "base/result.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fixture::PageSpec;
using fixture::PdfLayout;

// Turns short page descriptions into real PDF files and checks what inspectPdfPage reports about
// them. A test fills a PdfLayout, Written passes it through fixture::buildPdf into a file in its
// own scratch folder, and the path then goes to inspectPdfPage, which fills a PdfPageFacts for
// comparison. The failure and damaged-table tests write some of their files by hand, because they
// need bytes that buildPdf does not produce. The hold test depends on state kept between calls, so
// each begin there is paired with an end before the test finishes.
struct Written {
    // Must stay declared ahead of path: members are initialised in declaration order, and path is
    // computed from this folder.
    testsupport::ScratchFolder folder;
    std::string path;
    explicit Written(const PdfLayout& spec) : path(folder.file("page.pdf")) {
        testsupport::writeFile(path, fixture::buildPdf(spec));
    }
};

PdfLayout onePage(const PageSpec& page) {
    PdfLayout spec;
    spec.pages.push_back(page);
    return spec;
}

TEST(PageInspection, BoxesAndCropFlag) {
    struct Case {
        const char* name;
        PageSpec page;
        int dpi;
        bool useCrop;
        float width, height, cropX, cropY;
    };
    // Sizes are points times dpi / 72: 612 x 300 / 72 = 2550. The crop box [10 20 510 720]
    // measures 500 x 700 at offset 10, 20; at 144 dpi all four numbers double. With useCrop false
    // the size is the media box's, yet the crop offset is still reported. A page without a
    // MediaBox counts as 612 x 792, and a media box starting at 100, 100 yields its extent of 300
    // x 200 with no offset.
    const Case cases[] = {
        {"letter 300", {"[0 0 612 792]", "", "", ""}, 300, true, 2550, 3300, 0, 0},
        {"A4 72", {"[0 0 595 842]", "", "", ""}, 72, true, 595, 842, 0, 0},
        {"crop used", {"[0 0 595 842]", "[10 20 510 720]", "", ""}, 72, true, 500, 700, 10, 20},
        {"crop not used",
         {"[0 0 595 842]", "[10 20 510 720]", "", ""},
         72,
         false,
         595,
         842,
         10,
         20},
        {"crop at 144",
         {"[0 0 595 842]", "[10 20 510 720]", "", ""},
         144,
         true,
         1000,
         1400,
         20,
         40},
        {"no MediaBox", {"", "", "", ""}, 72, true, 612, 792, 0, 0},
        {"MediaBox off origin", {"[100 100 400 300]", "", "", ""}, 72, true, 300, 200, 0, 0},
        {"crop equal to media",
         {"[0 0 300 200]", "[0 0 300 200]", "", ""},
         72,
         true,
         300,
         200,
         0,
         0},
        {"half points", {"[0 0 100.5 100.51]", "", "", ""}, 72, true, 100.5f, 100.51f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Written file(onePage(c.page));
        PdfPageFacts facts;
        ASSERT_EQ(inspectPdfPage(file.path.c_str(), &facts, c.dpi, c.dpi, 1, nullptr, c.useCrop),
                  kResultOk);
        EXPECT_EQ(facts.pageCount, 1);
        // The comparison allows for float rounding, while a size rounded to whole units would
        // still fail the 100.51 case.
        EXPECT_FLOAT_EQ(facts.pageWidth, c.width);
        EXPECT_FLOAT_EQ(facts.pageHeight, c.height);
        EXPECT_FLOAT_EQ(facts.cropOffsetX, c.cropX);
        EXPECT_FLOAT_EQ(facts.cropOffsetY, c.cropY);
    }
}

TEST(PageInspection, RotationIsNormalised) {
    // Expected values are the angle brought into 0 to 359: -90 + 360 = 270, 450 - 360 = 90, -270 +
    // 360 = 90. The empty string leaves /Rotate out of the page, which counts as 0.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"90", 90}, {"180", 180}, {"270", 270}, {"-90", 270}, {"450", 90}, {"-270", 90}};
    for (const auto& [rotate, expected] : cases) {
        SCOPED_TRACE(rotate);
        Written file(onePage({"[0 0 612 792]", "", rotate, ""}));
        PdfPageFacts facts;
        ASSERT_EQ(inspectPdfPage(file.path.c_str(), &facts, 72, 72, 1, nullptr, true), kResultOk);
        EXPECT_EQ(facts.rotation, expected);
    }
}

TEST(PageInspection, PageNumberIsClampedAndCountIsTheDocuments) {
    PdfLayout spec;
    // The width identifies the page: page n is n x 100 wide, so a wrong page shows up as a wrong
    // width.
    spec.pages = {{"[0 0 100 100]"}, {"[0 0 200 200]"}, {"[0 0 300 300]"}};
    Written file(spec);
    // Numbers below 1 fall to the first page and numbers past the end to the last: -5 gives width
    // 100, 7 gives 300.
    const std::pair<int, float> cases[] = {{0, 100}, {-5, 100}, {2, 200}, {3, 300}, {7, 300}};
    for (const auto& [page, width] : cases) {
        PdfPageFacts facts;
        ASSERT_EQ(inspectPdfPage(file.path.c_str(), &facts, 72, 72, page, nullptr, true),
                  kResultOk);
        EXPECT_EQ(facts.pageCount, 3);
        EXPECT_FLOAT_EQ(facts.pageWidth, width) << "page " << page;
    }
}

// Under a hold the pages of one file come from one opening: a new file put
// in its place in the meantime is not seen, another file is opened in its
// stead, and once the hold ends the file is read afresh.
TEST(PageInspection, AHoldReadsPagesFromOneOpening) {
    PdfLayout three;
    three.pages = {{"[0 0 100 100]"}, {"[0 0 200 200]"}, {"[0 0 300 300]"}};
    Written file(three);
    Written other(onePage({"[0 0 50 60]", "", "", ""}));
    // Uses EXPECT_EQ because ASSERT_EQ returns without a value, which a lambda returning a float
    // cannot do.
    const auto widthOf = [](const std::string& path, int page) {
        PdfPageFacts facts;
        EXPECT_EQ(inspectPdfPage(path.c_str(), &facts, 72, 72, page, nullptr, true), kResultOk);
        return facts.pageWidth;
    };
    // Writes the new file beside the old one and renames it over the path. Writing into the old
    // file instead would change the very bytes that the held opening may still be reading.
    const auto replace = [&file](const PdfLayout& layout) {
        const std::string next = file.folder.file("next.pdf");
        testsupport::writeFile(next, fixture::buildPdf(layout));
        std::filesystem::rename(next, file.path);
    };
    const PdfLayout large = onePage({"[0 0 400 400]", "", "", ""});
    beginPdfDocumentHold();
    EXPECT_FLOAT_EQ(widthOf(file.path, 1), 100);
    replace(large);
    // Page 3 tells the two files apart: the one-page replacement would clamp to its single page
    // and give 400, so 300 proves the first opening is still in use.
    EXPECT_FLOAT_EQ(widthOf(file.path, 3), 300);
    beginPdfDocumentHold(); // holds nest
    EXPECT_FLOAT_EQ(widthOf(file.path, 2), 200);
    // Closes the inner hold; the outer one is still active, so the next read must still come from
    // the three-page file.
    endPdfDocumentHold();
    EXPECT_FLOAT_EQ(widthOf(file.path, 2), 200);
    // Reading a second path inside the hold displaces the held document, which is what makes the
    // next read of the first path see the replacement.
    EXPECT_FLOAT_EQ(widthOf(other.path, 1), 50);
    EXPECT_FLOAT_EQ(widthOf(file.path, 3), 400); // opened again after the other file
    endPdfDocumentHold();
    // No hold is active from here on, so each replacement must be visible to the very next call:
    // 200 from page 2 of three, then 400 from large.
    replace(three);
    EXPECT_FLOAT_EQ(widthOf(file.path, 2), 200);
    replace(large);
    EXPECT_FLOAT_EQ(widthOf(file.path, 1), 400);
}

TEST(PageInspection, ImageDepthWalk) {
    // With one page this is object 4, after the catalog, the page tree and the page. The resource
    // strings below refer to the image by this number.
    const int image = fixture::firstExtraObject(1);
    struct Case {
        const char* name;
        std::string resources;
        std::vector<std::string> extra;
        int expected;
    };
    const std::string im1 = "Im1";
    // The depth is the image's BitsPerComponent, except that 8 becomes 24 when the second ProcSet
    // element is exactly the name /ImageC. ImageC in first place, a longer name, a string or a
    // ProcSet that is no array all leave it at 8. The walk gives -1 when it cannot reach an image
    // called Im1 through a reference, or when BitsPerComponent is not an integer; 8.0 counts as a
    // real and is refused.
    const std::vector<Case> cases = {
        {"1 bit",
         fixture::imageResources(im1, image, "[/PDF /ImageB]"),
         {fixture::imageObject(1)},
         1},
        {"2 bits",
         fixture::imageResources(im1, image, "[/PDF /ImageI]"),
         {fixture::imageObject(2)},
         2},
        {"8 gray",
         fixture::imageResources(im1, image, "[/PDF /ImageB]"),
         {fixture::imageObject(8)},
         8},
        {"8 indexed",
         fixture::imageResources(im1, image, "[/PDF /ImageI]"),
         {fixture::imageObject(8)},
         8},
        {"8 colour",
         fixture::imageResources(im1, image, "[/PDF /ImageC]"),
         {fixture::imageObject(8)},
         24},
        {"ImageC first",
         fixture::imageResources(im1, image, "[/ImageC /PDF]"),
         {fixture::imageObject(8)},
         8},
        {"ImageCX",
         fixture::imageResources(im1, image, "[/PDF /ImageCX]"),
         {fixture::imageObject(8)},
         8},
        {"ProcSet short",
         fixture::imageResources(im1, image, "[/ImageC]"),
         {fixture::imageObject(8)},
         8},
        {"ProcSet a name",
         fixture::imageResources(im1, image, "/ImageC"),
         {fixture::imageObject(8)},
         8},
        {"ProcSet element a string",
         fixture::imageResources(im1, image, "[/PDF (ImageC)]"),
         {fixture::imageObject(8)},
         8},
        {"other name",
         fixture::imageResources("Im2", image, "[/PDF /ImageC]"),
         {fixture::imageObject(8)},
         -1},
        {"no resources", "", {}, -1},
        {"resources an array", "[1 2]", {}, -1},
        {"XObject an integer", "<< /XObject 5 >>", {}, -1},
        {"Im1 a dictionary", "<< /XObject << /Im1 << /BitsPerComponent 8 >> >> >>", {}, -1},
        {"Im1 a dangling reference", "<< /XObject << /Im1 99 0 R >> >>", {}, -1},
        {"BitsPerComponent real",
         fixture::imageResources(im1, image, "[/PDF /ImageB]"),
         {"<< /BitsPerComponent 8.0 /Length 1 >>\nstream\n\x7f\nendstream"},
         -1},
        {"BitsPerComponent a name",
         fixture::imageResources(im1, image, "[/PDF /ImageB]"),
         {"<< /BitsPerComponent /Eight /Length 1 >>\nstream\n\x7f\nendstream"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfLayout spec = onePage({"[0 0 612 792]", "", "", c.resources});
        spec.extraObjects = c.extra;
        spec.ownHeader = true;
        Written file(spec);
        PdfPageFacts facts;
        // The field is input as well as output: this value requests the walk, and the answer
        // replaces it.
        facts.imageDepth = kAskImageDepth;
        ASSERT_EQ(inspectPdfPage(file.path.c_str(), &facts, 72, 72, 1, nullptr, true), kResultOk);
        EXPECT_EQ(facts.imageDepth, c.expected);

        PdfPageFacts notAsked;
        // Any walk on this file would store a depth or -1, so a 0 that survives the call shows
        // that none was reported without being requested.
        notAsked.imageDepth = 0;
        ASSERT_EQ(inspectPdfPage(file.path.c_str(), &notAsked, 72, 72, 1, nullptr, true),
                  kResultOk);
        EXPECT_EQ(notAsked.imageDepth, 0);
    }
}

TEST(PageInspection, Failures) {
    testsupport::ScratchFolder folder;
    PdfPageFacts facts;
    EXPECT_EQ(inspectPdfPage(nullptr, &facts, 72, 72, 1, nullptr, true), kResultInvalidRequest);
    // No x.pdf is created here, and a file that is missing gives kResultDamaged below, so this
    // result shows that the null record is reported ahead of the file.
    EXPECT_EQ(inspectPdfPage("x.pdf", nullptr, 72, 72, 1, nullptr, true), kResultInvalidRequest);
    EXPECT_EQ(inspectPdfPage(folder.file("missing.pdf").c_str(), &facts, 72, 72, 1, nullptr, true),
              kResultDamaged);

    const std::string garbage = folder.file("garbage.pdf");
    testsupport::writeFile(garbage, std::string("%PDF-1.4\nthis is not a PDF at all\n"));
    EXPECT_EQ(inspectPdfPage(garbage.c_str(), &facts, 72, 72, 1, nullptr, true), kResultDamaged);
    EXPECT_EQ(inspectPdfPage(garbage.c_str(), &facts, 72, 72, 1, "secret", true), kResultDamaged);

    // A page tree without pages has no page to read: the file is damaged.
    PdfLayout empty;
    const std::string none = folder.file("none.pdf");
    // With no pages the tree is written as an empty /Kids array and /Count 0; the rest of the file
    // is well formed.
    testsupport::writeFile(none, fixture::buildPdf(empty));
    EXPECT_EQ(inspectPdfPage(none.c_str(), &facts, 72, 72, 1, nullptr, true), kResultDamaged);
}

TEST(PageInspection, DamagedTablesAreRebuilt) {
    // A wrong startxref offset: the library rebuilds the table and opens.
    testsupport::ScratchFolder folder;
    fixture::Bytes bytes = fixture::buildPdf(onePage({"[0 0 200 100]"}));
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.rfind("startxref\n");
    // Offset 7 lies inside the "%PDF-1.4" line, so no table starts there. The real table and its
    // offsets stay in the file; just the pointer to it is wrong.
    text = text.substr(0, at) + "startxref\n7\n%%EOF\n";
    const std::string path = folder.file("broken.pdf");
    testsupport::writeFile(path, text);
    PdfPageFacts facts;
    ASSERT_EQ(inspectPdfPage(path.c_str(), &facts, 72, 72, 1, nullptr, true), kResultOk);
    EXPECT_FLOAT_EQ(facts.pageWidth, 200);
}

} // namespace
