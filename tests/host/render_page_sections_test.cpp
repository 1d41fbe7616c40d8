// SPDX-License-Identifier: AGPL-3.0-or-later
// Which PostScript programs a worker may cut down to its own pages, and a
// cut-down program's pages against the whole program's.
#include "host/host.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testsupport::haveProgram;
using testsupport::ScratchFolder;

// Builds small three-page PostScript programs from replaceable pieces and checks two things about
// them. The first test varies one piece at a time and expects page sections to be found, or
// refused, and their offsets to fit the text. The second renders the default program whole through
// a recording sink, then renders selections of its pages, and compares page numbers, sizes and
// pixels. Both write the program to a scratch folder and open it from there, so the folder has to
// be made before the documents.
struct Parts {
    // Holds the whole line with its newline, as do the prolog end and the trailer, so an empty
    // string drops that line from the program.
    std::string order = "%%PageOrder: Ascend\n";
    // Only the number; the program always has three page sections, so any other value contradicts
    // them.
    std::string pagesDeclared = "3";
    std::string prologEnd = "%%EndProlog\n";
    std::string trailer = "%%Trailer\n";
    std::string between; // after the first page's section
};

// Three pages; the second has a medium of its own.
std::string program(const Parts& parts) {
    std::string ps = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%Pages: " + parts.pagesDeclared +
                     "\n" + parts.order +
                     "%%DocumentMedia: Tall 100 200 0 () ()\n%%EndComments\n"
                     "%%BeginProlog\n/mark { 0 setgray 10 10 moveto lineto stroke } def\n" +
                     parts.prologEnd;
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        // The page number becomes the leading digit of the line's end point: page 2 yields "20 90
        // mark", a stroke from 10,10 to 20,90. The pages thus differ in pixels, and a mix-up shows
        // in the comparison.
        ps += "%%Page: " + n + " " + n + "\n" + (i == 2 ? "%%PageMedia: Tall\n" : "") + n +
              "0 90 mark showpage\n" + (i == 1 ? parts.between : "");
    }
    return ps + parts.trailer + "%%EOF\n";
}

host::Document documentOf(ScratchFolder& scratch, const std::string& name,
                          const std::string& bytes) {
    testsupport::writeFile(scratch.file(name), bytes);
    return host::Document::open(scratch.file(name));
}

TEST(RenderPageSections, OnlyProgramsWhosePagesStandAlone) {
    ScratchFolder scratch;
    Parts special;
    special.order = "%%PageOrder: Special\n";
    Parts miscounted;
    miscounted.pagesDeclared = "4";
    Parts unclosed;
    unclosed.prologEnd = "";
    Parts noTrailer;
    noTrailer.trailer = "";
    Parts setupOnly;
    // A setup section takes the place of the end-of-prolog line, and its end is enough to close
    // what comes before the first page.
    setupOnly.prologEnd = "%%BeginSetup\n/x 1 def\n%%EndSetup\n";
    Parts nested;
    // The embedded document brings its own page count, page and trailer comments. They must not
    // count, or the program would seem to have four pages.
    nested.between = "%%BeginDocument: a.ps\n%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\n"
                     "%%Trailer\n%%EndDocument\n";
    Parts openDocument = nested;
    // With no end to the embedded document, pages 2 and 3 and the trailer all fall inside it.
    openDocument.between = "%%BeginDocument: a.ps\n%%Page: 9 9\n";
    const struct Case {
        const char* name;
        std::string bytes;
        bool sections;
    } cases[] = {
        {"plain", program(Parts{}), true},
        {"setup only", program(setupOnly), true},
        {"nested document", program(nested), true},
        {"special order", program(special), false},
        {"count not the sections", program(miscounted), false},
        {"prolog not closed", program(unclosed), false},
        {"no trailer", program(noTrailer), false},
        {"nested document not closed", program(openDocument), false},
        {"no comments", "%!\n10 10 moveto 20 20 lineto stroke showpage\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<host::PageSections> sections =
            host::readPageSections(documentOf(scratch, "p.ps", c.bytes));
        EXPECT_EQ(sections.has_value(), c.sections);
        if (sections) {
            // An assertion, since the next line reads the first element; a wrong count ends the
            // test here.
            ASSERT_EQ(sections->pages.size(), 3u);
            // The offsets index the file's bytes, so the first section has to begin exactly at its
            // page comment, which is 12 bytes long.
            EXPECT_EQ(c.bytes.compare(sections->pages[0].begin, 12, "%%Page: 1 1\n"), 0);
            EXPECT_EQ(c.bytes.compare(sections->closing.begin, 10, "%%Trailer\n"), 0);
            // The closing part runs to the last byte, end-of-file comment included.
            EXPECT_EQ(sections->closing.end, c.bytes.size());
        }
    }
    // A DOS EPS file: a binary header in front of the same program.
    std::string dos(30, '\0');
    const std::string body = program(Parts{});
    const unsigned char header[] = {0xC5, 0xD0, 0xD3, 0xC6, 30, 0, 0, 0};
    dos.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
    const uint32_t length = static_cast<uint32_t>(body.size());
    // Stores the length in bytes 8 to 11, lowest byte first: 400, or 0x190, would give 0x90, 0x01,
    // 0, 0.
    for (int i = 0; i < 4; ++i) {
        dos[8 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    dos[28] = dos[29] = '\xff'; // no checksum
    EXPECT_FALSE(host::readPageSections(documentOf(scratch, "dos.eps", dos + body)));
}

// The pages of a cut-down program have the pixels and sizes of the whole
// program's, and the sink hears of them by the document's numbers; a
// one-page program of a page of its own medium keeps that medium.
TEST(RenderPageSections, SelectedPagesAreTheDocumentsPages) {
    if (!haveProgram("gs")) {
        GTEST_SKIP() << "gs is not installed";
    }
    ScratchFolder scratch;
    const host::Document document = documentOf(scratch, "doc.ps", program(Parts{}));
    const std::optional<host::PageSections> sections = host::readPageSections(document);
    ASSERT_TRUE(sections);
    host::LoadOptions options;
    // At 36 dots per inch a point is half a pixel, so 200 by 100 points become 100 by 50 pixels.
    options.xResolution = options.yResolution = 36;
    struct Pages : host::PageSink {
        void pageDescribed(const host::PageInfo& info) override {
            described.push_back(info.pageNumber);
            totals.push_back(info.totalPages);
        }
        void pageRendered(int32_t page, host::Bitmap& bitmap) override {
            rendered.push_back(page);
            sizes.push_back({bitmap.width(), bitmap.height()});
            // Joins the rows into one string, so that pages can be compared after rendering has
            // ended.
            std::string pixels;
            for (int32_t y = 0; y < bitmap.height(); ++y) {
                pixels.append(reinterpret_cast<const char*>(bitmap.row(y)),
                              static_cast<size_t>(bitmap.bytesPerLine()));
            }
            rows.push_back(std::move(pixels));
        }
        std::vector<int32_t> described, totals, rendered;
        std::vector<std::pair<int32_t, int32_t>> sizes;
        std::vector<std::string> rows;
    };
    Pages whole;
    // The reference for all selections: page p is at index p - 1 of its vectors.
    ASSERT_EQ(document.renderRange(1, 3, options, whole), 3);
    for (const std::vector<int32_t>& pages :
         {std::vector<int32_t>{2, 3}, std::vector<int32_t>{2}, std::vector<int32_t>{3}}) {
        const std::shared_ptr<const host::SelectedPages> selected =
            host::SelectedPages::make(document, *sections, pages);
        ASSERT_NE(selected, nullptr);
        Pages part;
        EXPECT_EQ(selected->render(options, part), static_cast<int32_t>(pages.size()));
        EXPECT_EQ(part.described, pages);
        EXPECT_EQ(part.rendered, pages);
        // The total stays that of the document, 3, even when a single page is selected.
        EXPECT_EQ(part.totals, std::vector<int32_t>(pages.size(), 3));
        for (size_t i = 0; i < pages.size(); ++i) {
            // The selection is indexed by position, the whole by page number: for {2, 3}, i = 1 is
            // page 3, at index 2.
            const size_t at = static_cast<size_t>(pages[i] - 1);
            EXPECT_EQ(part.sizes[i], whole.sizes[at]) << "page " << pages[i];
            EXPECT_EQ(part.rows[i], whole.rows[at]) << "page " << pages[i];
        }
    }
    EXPECT_EQ(whole.sizes[1], (std::pair<int32_t, int32_t>{50, 100})); // the page's own medium
    EXPECT_EQ(whole.sizes[0], (std::pair<int32_t, int32_t>{100, 50}));
    // Lists that make refuses: a page beyond the last, a descending order and a repeated page.
    EXPECT_EQ(host::SelectedPages::make(document, *sections, {4}), nullptr);
    EXPECT_EQ(host::SelectedPages::make(document, *sections, {3, 2}), nullptr);
    EXPECT_EQ(host::SelectedPages::make(document, *sections, {2, 2}), nullptr);
}

} // namespace
