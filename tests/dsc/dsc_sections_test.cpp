// SPDX-License-Identifier: AGPL-3.0-or-later
// The sections after the header: prolog, setup, pages, trailer, and the
// end-of-parse fix-ups.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace dsctest;

namespace {

// A stream whose header is not closed by "%%EndComments".
Document body(const std::string& lines, Listener* listener = nullptr,
              const std::string& head = "%%Pages: (atend)\n") {
    // With the default head, lines starts at byte 32: 15 bytes of first line plus 17 of "%%Pages:
    // (atend)". Tests that check offsets rebuild this prefix by hand, so a change here must be
    // made there too.
    return parse("%!PS-Adobe-3.0\n" + head + lines, wholePieces(), true, listener);
}

// Returns the first match, so the text must be long enough to be unique in the stream. A text that
// is not found gives 0xFFFFFFFF, which cannot pass for an offset in these short streams.
uint32_t offsetOf(const std::string& stream, const std::string& text) {
    return static_cast<uint32_t>(stream.find(text));
}

} // namespace

TEST(DscSections, AnOpenBlockIsAskedAboutOnceWhenThePrologEnds) {
    Listener listener;
    // The procedure set is still open when "%%EndProlog" comes. After the question the depth is
    // back at 0, and the page line that follows is read without a second one.
    Document document =
        body("%%BeginProlog\n%%BeginProcSet: x\n%%EndProlog\n%%Page: 1 1\n%%EOF\n", &listener);
    EXPECT_EQ(listener.count(12), 1);
    ASSERT_EQ(listener.questionTexts.size(), listener.questions.size());
    // The question quotes the line that ended the section, then an empty line, then the begin and
    // end pair left unbalanced.
    EXPECT_EQ(listener.questionTexts[0], "%%EndProlog\n\n%%BeginProcSet: / %%EndProcSet\n");
    EXPECT_EQ(document->procSetDepth, 0);
    EXPECT_EQ(document->pageCount, 1u);

    Listener stopper;
    stopper.answers[12] = 2;
    // With no "%%EndSetup", the page line itself ends the setup while the feature is open. Answer
    // 2 stops the parse there, before the page is added.
    Document stopped = body("%%BeginSetup\n%%BeginFeature: x\n%%Page: 1 1\n", &stopper);
    EXPECT_EQ(stopped->status, 1);
    EXPECT_EQ(stopped->pageCount, 0u);
}

TEST(DscSections, PagesOutOfSequenceOrUnlabelledAreAddedAfterAQuestion) {
    // Three of the four page lines raise question 4: 3 does not follow 1, the next label is empty,
    // and x has no ordinal. The empty label has ordinal 4 but stands third, so the label filled in
    // later shows whether position or ordinal was used.
    const std::string lines =
        "%%Page: 1 1\nshow\n%%Page: 3 3\n%%Page: () 4\n%%Page: x\n%%Trailer\n";
    Listener listener;
    Document document = body(lines, &listener);
    ASSERT_EQ(document->pageCount, 4u);
    EXPECT_EQ(listener.count(4), 3);
    const std::string stream = "%!PS-Adobe-3.0\n%%Pages: (atend)\n" + lines;
    EXPECT_EQ(document->pages[0].end, offsetOf(stream, "%%Page: 3"));
    EXPECT_EQ(document->pages[1].ordinal, 3);
    // Empty labels are filled with the page's position at the end.
    EXPECT_STREQ(document->pages[2].label, "3");
    EXPECT_STREQ(document->pages[3].label, "x");
    EXPECT_EQ(document->pages[3].ordinal, 0);

    Listener ignoring;
    // Answer 0 drops the page asked about, which leaves just the first one.
    ignoring.answers[4] = 0;
    Document ignored = body(lines, &ignoring);
    EXPECT_EQ(ignored->pageCount, 1u);
}

TEST(DscSections, PageComments) {
    // This head replaces the default one, so it has to bring its own "%%Pages:" line. It declares
    // Plain as media[0] and Other as media[1].
    const std::string head =
        "%%Pages: (atend)\n%%DocumentMedia: Plain 500 700 80 () ()\n%%+ Other 1 2 3 () ()\n";
    Listener listener;
    Document document =
        body("%%BeginDefaults\n%%PageMedia: other\n%%PageBoundingBox: 0 0 1 1\n"
             "%%PageBoundingBox: 0 0 2 2\n%%PageOrientation: Landscape\n"
             "%%ViewingOrientation: 0 1 -1 0\n%%EndDefaults\n"
             "%%Page: 1 1\n%%PageBoundingBox: 1 2 3 4\n%%PageBoundingBox: 5 6 7 8\n"
             "%%PageOrientation: Portrait\n%%PageOrientation: Landscape\n%%PaperSize: plain\n"
             "%%ViewingOrientation: 1 0 0 1\n%%IncludeFont: Times\n%%Page: 2 2\n"
             "%%PaperSize: Ledger\n%%PageMedia: Ledger\n%%ViewingOrientation: 1 2 3\n%%EOF\n",
             &listener, head);
    const DscDocument& d = *document;
    ASSERT_EQ(d.mediaCount, 2u);
    // "%%PageMedia: other" finds the declared "Other", so medium names match whatever their case.
    EXPECT_EQ(d.defaultMedia, d.media[1]);
    ASSERT_NE(d.defaultPageBoundingBox, nullptr);
    EXPECT_EQ(d.defaultPageBoundingBox->urx, 2); // no repeat question in the defaults
    EXPECT_EQ(d.orientation, 2);
    ASSERT_NE(d.viewingOrientation, nullptr);
    // The values 0 1 -1 0 are stored in order, which makes the third one c.
    EXPECT_EQ(d.viewingOrientation->c, -1.0f);
    ASSERT_EQ(d.pageCount, 2u);
    const DscPage& first = d.pages[0];
    ASSERT_NE(first.boundingBox, nullptr);
    EXPECT_EQ(first.boundingBox->llx, 1); // a repeat within the page keeps the first box
    EXPECT_EQ(first.orientation, 2);      // a later orientation replaces the earlier one
    EXPECT_EQ(first.media, d.media[0]);   // a declared medium, not the default
    ASSERT_NE(first.viewingOrientation, nullptr);
    const DscPage& second = d.pages[1];
    ASSERT_NE(second.media, nullptr);
    EXPECT_STREQ(second.media->name, "Ledger"); // from the known media
    EXPECT_EQ(second.media->width, 1224.0f);
    // A matrix needs four values; with three, none is stored.
    EXPECT_EQ(second.viewingOrientation, nullptr);
    // Page 1 repeats both its box and its orientation, yet the whole document raises question 10
    // just once.
    EXPECT_EQ(listener.count(10), 1);
}

TEST(DscSections, TrailerValuesCompleteOrReplaceTheHeader) {
    {
        Listener listener;
        // "(atend)" in the header leaves a value open, so the trailer fills it in without question
        // 11. The page order is taken as well, though the header never mentioned it.
        Document document =
            body("%%Page: 1 1\n%%Trailer\n%%Pages: 1\n%%BoundingBox: 0 0 10 10\n%%Orientation: "
                 "Landscape\n"
                 "%%PageOrder: Descend\n%%EOF\n",
                 &listener, "%%Pages: (atend)\n%%BoundingBox: (atend)\n%%Orientation: (atend)\n");
        EXPECT_EQ(document->pagesDeclared, 1);
        ASSERT_NE(document->boundingBox, nullptr);
        EXPECT_EQ(document->boundingBox->urx, 10);
        EXPECT_EQ(document->orientation, 2);
        EXPECT_EQ(document->pageOrder, 2);
        EXPECT_EQ(listener.count(11), 0);
    }
    {
        Listener listener;
        // Here the header already holds real values. The trailer repeats two of them, which raises
        // question 11 twice, and the new page count replaces 3.
        Document document =
            body("%%Page: 1 1\n%%Page: 2 2\n%%Trailer\n%%Pages: 2\n%%BoundingBox: 0 0 5\n",
                 &listener, "%%Pages: 3\n%%BoundingBox: 0 0 10 10\n");
        EXPECT_EQ(document->pagesDeclared, 2);
        EXPECT_EQ(document->boundingBox, nullptr); // a faulty trailer box leaves none
        EXPECT_EQ(listener.count(11), 2);
    }
}

TEST(DscSections, APageLineInTheTrailer) {
    const std::string lines = "%%Page: 1 1\n%%Trailer\n%%Page: 2 2\nx\n";
    Document document = body(lines);
    EXPECT_EQ(document->pageCount, 1u);
    EXPECT_EQ(document->section, DscSectionTrailer);

    Listener back;
    back.answers[3] = 0;
    // Answer 0 to question 3 returns the scan to the pages but does not add the line that caused
    // it. Page 2 is lost, and "%%Page: 3 3" becomes the second page.
    Document returned = body(lines + "%%Page: 3 3\n", &back);
    EXPECT_EQ(back.count(3), 1);
    ASSERT_EQ(returned->pageCount, 2u);
    EXPECT_EQ(returned->pages[1].ordinal, 3);
}

TEST(DscSections, ATrailerLineInsideAPageEndsIt) {
    const std::string lines = "%%Page: 1 1\nshow\n%%Trailer\n%%EOF\n";
    const std::string stream = "%!PS-Adobe-3.0\n%%Pages: (atend)\n" + lines;
    Document document = body(lines);
    EXPECT_EQ(document->pages[0].end, offsetOf(stream, "%%Trailer"));
    EXPECT_EQ(document->beginTrailer, offsetOf(stream, "%%Trailer"));
    EXPECT_EQ(document->endTrailer, stream.size());
    // "%%EOF" inside a page does not leave it.
    Document eof = body("%%Page: 1 1\n%%EOF\nmore\n");
    EXPECT_EQ(eof->section, DscSectionPage);
    // The open page runs to the end of the input: 15 and 17 bytes of head, then 12, 6 and 5 for
    // the three lines, 55 in all.
    EXPECT_EQ(eof->pages[0].end, 15u + 17u + 12u + 6u + 5u);
}

TEST(DscFinish, FixUpsAndChecks) {
    {
        // Code between setup and first page moves the setup's end.
        Listener listener;
        const std::string lines = "%%BeginSetup\n%%EndSetup\n\n%%Page: 1 1\n%%EOF\n";
        const std::string stream = "%!PS-Adobe-3.0\n%%Pages: (atend)\n" + lines;
        Document document = body(lines, &listener);
        // The colon matters, since "%%Page" alone would match "%%Pages:" in the head. The empty
        // line moves the end of the setup from byte 56 to 57.
        EXPECT_EQ(document->endSetup, offsetOf(stream, "%%Page:"));
        ASSERT_FALSE(listener.messages.empty());
        EXPECT_EQ(listener.messages[0], "Warning: code included between setup and first page\n");
        // One page found and none declared: one page.
        EXPECT_EQ(document->pagesDeclared, 1);
    }
    {
        // A trailer before the last page's end.
        Listener listener;
        listener.answers[3] = 0;
        Document document = body("%%Page: 1 1\n%%Trailer\n%%Page: 2 2\nshow\n", &listener);
        // The page line in the trailer sends the scanner back without a page.
        ASSERT_EQ(document->pageCount, 1u);
        EXPECT_EQ(document->pages[0].end, document->beginTrailer);
        // The message is compared letter for letter and must be the last one sent.
        EXPECT_EQ(listener.messages.back(), "and extending pLast page to start of trailer\n");
    }
    {
        // An EPS file without a box is no EPS file; the checks end there.
        Listener listener;
        // Two pages would be too many for an EPS file, but question 7 is not reached once the
        // missing box has cleared isEpsf.
        Document document = parse("%!PS-Adobe-3.0 EPSF-3.0\n%%Page: 1 1\n%%Page: 2 2\n",
                                  wholePieces(), true, &listener);
        EXPECT_EQ(document->isEpsf, 0);
        EXPECT_EQ(listener.count(6), 1);
        EXPECT_EQ(listener.count(7), 0);
        // The fix-ups already ran within parse, so this is a second finish, which must still
        // return 0.
        EXPECT_EQ(dscFinish(document.get()), 0);
    }
    {
        Listener listener;
        // No page is found but -1 is declared, so the mismatch raises question 5 and the EPS page
        // check raises question 7.
        Document document = parse("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n%%Pages: -1\n",
                                  wholePieces(), true, &listener);
        EXPECT_EQ(listener.count(5), 1);
        EXPECT_EQ(listener.count(7), 1); // a negative declared count counts as many
        EXPECT_EQ(document->isEpsf, 0);
    }
    {
        Listener listener;
        // Answer 0 to question 5 replaces the declared 7 with the 2 pages found. Answer 0 to
        // question 8 makes the first declared medium the default, as no comment names one.
        listener.answers[5] = 0;
        listener.answers[8] = 0;
        Document document = body("%%Page: 1 1\n%%Page: 2 2\n", &listener,
                                 "%%Pages: 7\n%%DocumentMedia: A 1 2 3 () ()\n%%+ B 4 5 6 () ()\n");
        EXPECT_EQ(document->pagesDeclared, 2);
        EXPECT_EQ(document->defaultMedia, document->media[0]);
    }
}

TEST(DscFinish, SectionEndsReachTheNextSection) {
    // The empty lines after the preview and the prolog belong to the section before them, so each
    // end moves up to the next section's first line.
    const std::string lines = "%%BeginPreview\n%%EndPreview\n\n%%BeginProlog\n%%EndProlog\n\n\n"
                              "%%Page: 1 1\n%%Page: 2 2\n%%Trailer\n";
    const std::string stream = "%!PS-Adobe-3.0\n%%Pages: (atend)\n" + lines;
    Document document = body(lines);
    EXPECT_EQ(document->endComments, offsetOf(stream, "%%BeginPreview"));
    EXPECT_EQ(document->endPreview, offsetOf(stream, "%%BeginProlog"));
    EXPECT_EQ(document->endProlog, offsetOf(stream, "%%Page: 1"));
    EXPECT_EQ(document->pages[1].end, offsetOf(stream, "%%Trailer"));
    // A section that never appears keeps 0 for both its offsets.
    EXPECT_EQ(document->beginDefaults, 0u);
    EXPECT_EQ(document->endDefaults, 0u);
}

TEST(DscFinish, TenThousandPages) {
    std::string lines;
    for (int i = 1; i <= 10000; ++i) {
        // Even pages get an empty label, so page 10000 must end up labelled by its position.
        lines += "%%Page: " + std::string(i % 2 == 0 ? "()" : "p") + " " + std::to_string(i) +
                 "\n0 0 moveto\n";
    }
    Document document = body(lines + "%%Trailer\n%%Pages: 10000\n%%EOF\n");
    ASSERT_EQ(document->pageCount, 10000u);
    EXPECT_EQ(document->pagesDeclared, 10000);
    // 10112 is 79 * 128, the first multiple of 128 that holds 10000 pages, as 78 * 128 is 9984.
    // Changing how the page array grows changes this number.
    EXPECT_EQ(document->pageCapacity, 10112u);
    EXPECT_STREQ(document->pages[0].label, "p");
    EXPECT_STREQ(document->pages[9999].label, "10000");
    EXPECT_EQ(document->pages[9999].ordinal, 10000);
}
