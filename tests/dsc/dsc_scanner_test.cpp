// SPDX-License-Identifier: AGPL-3.0-or-later
// Line scanning, stream recognition and counted data.
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace dsctest;

namespace {

int32_t feed(DscDocument* document, const std::string& text) {
    return dscFeed(document, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint32_t>(text.size()));
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string le32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return bytes;
}

// A DOS EPS binary header whose PostScript part starts at begin.
std::string dosEpsHeader(uint32_t begin, uint32_t length) {
    return std::string("\xC5\xD0\xD3\xC6", 4) + le32(begin) + le32(length) + le32(0) + le32(0) +
           le32(0) + le32(0) + std::string("\xFF\xFF", 2);
}

// A document touching every section, counted data and embedded documents.
const std::string kFullDocument = "%!PS-Adobe-3.0\n"
                                  "%%Title: (Sample \\(one\\))\n"
                                  "%%Pages: (atend)\n"
                                  "%%BoundingBox: (atend)\n"
                                  "%%DocumentMedia: A4 595 842 80 white plain\n"
                                  "%%+ Letter 612 792 75 () ()\n"
                                  "%%BeginPreview: 1 1 1 1\n"
                                  "%FF\n"
                                  "%%EndPreview\n"
                                  "%%BeginDefaults\n"
                                  "%%PageBoundingBox: 0 0 10 10\n"
                                  "%%EndDefaults\n"
                                  "%%BeginProlog\n"
                                  "%%BeginProcSet: p\n"
                                  "/p 1 def\n"
                                  "%%EndProcSet\n"
                                  "%%EndProlog\n"
                                  "%%BeginSetup\n"
                                  "%%PaperSize: Letter\n"
                                  "%%EndSetup\n"
                                  "%%Page: one 1\n"
                                  "%%BeginData: 2 ASCII Lines\n"
                                  "%%Page: hidden 9\n"
                                  "%%Page: hidden 10\n"
                                  "%%EndData\n"
                                  "%%BeginBinary: 17\n"
                                  "%%Page: binary 9\n"
                                  "%%EndBinary\n"
                                  "%%Page: two 2\n"
                                  "%%PageOrientation: Landscape\n"
                                  "%%BeginDocument: inner.eps\n"
                                  "%%Page: inner 1\n"
                                  "%%BeginDocument: innermost.eps\n"
                                  "%%Page: innermost 1\n"
                                  "%%EndDocument\n"
                                  "%%Page: inner 2\n"
                                  "%%EndDocument\n"
                                  "%%Page: 3\n"
                                  "%%Trailer\n"
                                  "%%Pages: 3\n"
                                  "%%BoundingBox: 0 0 612 792\n"
                                  "%%EOF\n";

} // namespace

// Lines of every length from 0 to 70 with every kind of end between page
// comments: line ends found many bytes at a time must fall where they fall
// one byte at a time. (A Ctrl-Z completes the held bytes as a line, so
// where it falls in a feed matters: it has cases of its own below.)
std::string linesOfEveryLength() {
    const char* const ends[] = {"\n", "\r", "\r\n"};
    std::string stream = "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndProlog\n%%Page: 1 1\n";
    for (size_t length = 0; length <= 70; ++length) {
        for (size_t e = 0; e < std::size(ends); ++e) {
            stream +=
                std::string(length, static_cast<char>(length % 2 == 0 ? '\t' : 'a' + e)) + ends[e];
        }
        if (length == 33) {
            stream += "%%Page: 2 2\r\n%%PageOrientation: Landscape\r";
        }
    }
    return stream + "%%Page: 3 3\n%%Trailer\n%%EOF\n";
}

// Page comments after plain lines of every length, some of them ended by a
// CR: wherever a line that begins with "%" falls in a group of bytes that
// is scanned at once, the run of plain lines stops right in front of it.
std::string commentsAfterPlainLinesOfEveryLength() {
    std::string stream = "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndProlog\n%%Page: 1 1\n";
    for (size_t length = 0; length <= 70; ++length) {
        stream += std::string(length, 'a') + "\n" + std::string(70 - length, '%') + "b\n";
        if (length % 5 == 0) {
            stream += std::string(length, 'c') + "\r";
        }
        stream += length % 2 == 0 ? "%%Page: " + std::to_string(length) + " 2\n"
                                  : std::string("%%PageOrientation: Landscape\n");
        stream += "%\n";
    }
    return stream + "%%Trailer\n%%Pages: 36\n%%EOF\n";
}

TEST(DscScanner, ThePiecesFedDoNotChangeTheDocument) {
    const std::string binaryPrefix = std::string("\x04\xC5\xD0junk\x1b%-12345", 16);
    struct Case {
        const char* name;
        std::string stream;
    } cases[] = {
        {"LF", kFullDocument},
        {"CR", replaceAll(kFullDocument, "\n", "\r")},
        {"CR LF", replaceAll(replaceAll(kFullDocument, "\n", "\r\n"), "Binary: 17", "Binary: 18")},
        {"Ctrl-D", "\x04" + kFullDocument},
        {"two Ctrl-D", "\x04\x04" + kFullDocument},
        {"DOS EPS", dosEpsHeader(30 + 16, 4000) + binaryPrefix + kFullDocument},
        {"DOS EPS at 30",
         dosEpsHeader(30, static_cast<uint32_t>(kFullDocument.size())) + kFullDocument},
        // The LF after the counted bytes is a line of its own, not the end
        // of the CR that ended the counting line.
        {"bare CR before counted bytes",
         "%!PS-Adobe-3.0\n%%Page: 1 1\n%%BeginBinary: 3\rab\r\n%%EOF\n"},
        {"PDF", "%PDF-1.4\n%\xE2\xE3\n1 0 obj\n%%Page: 1 1\n"},
        {"not DSC", "%!PS\n%%Pages: 3\n"},
        {"lines of every length", linesOfEveryLength()},
        {"comments after plain lines", commentsAfterPlainLinesOfEveryLength()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = describe(*parse(c.stream));
        EXPECT_EQ(describe(*parse(c.stream, fixedPieces(1))), whole);
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            EXPECT_EQ(describe(*parse(c.stream, randomPieces(seed, 40))), whole) << "seed " << seed;
        }
        EXPECT_EQ(describe(*parse(c.stream, randomPieces(99, 3000))), whole);
    }
}

TEST(DscScanner, TheFullDocumentReadsAsItsCommentsSay) {
    Listener listener;
    Document document = parse(kFullDocument, wholePieces(), true, &listener);
    const DscDocument& d = *document;
    EXPECT_EQ(d.isDsc, 1);
    EXPECT_STREQ(d.title, "(Sample \\(one\\))");
    ASSERT_EQ(d.pageCount, 3u);
    EXPECT_STREQ(d.pages[0].label, "one");
    EXPECT_STREQ(d.pages[1].label, "two");
    EXPECT_EQ(d.pages[1].orientation, 2);
    // "%%Page: 3" has the label "3" and no ordinal: asked about, then added.
    EXPECT_STREQ(d.pages[2].label, "3");
    EXPECT_EQ(d.pages[2].ordinal, 0);
    EXPECT_EQ(listener.count(4), 1);
    EXPECT_EQ(d.pagesDeclared, 3);
    ASSERT_NE(d.boundingBox, nullptr);
    EXPECT_EQ(d.boundingBox->urx, 612);
    ASSERT_NE(d.defaultPageBoundingBox, nullptr);
    ASSERT_EQ(d.mediaCount, 2u);
    EXPECT_EQ(d.defaultMedia, d.media[1]); // "%%PaperSize: Letter" in the setup
    const auto offsetOf = [&](const char* text) {
        return static_cast<uint32_t>(kFullDocument.find(text));
    };
    EXPECT_EQ(d.beginPreview, offsetOf("%%BeginPreview"));
    EXPECT_EQ(d.endComments, d.beginPreview);
    EXPECT_EQ(d.endPreview, offsetOf("%%BeginDefaults"));
    EXPECT_EQ(d.beginProlog, offsetOf("%%BeginProlog"));
    EXPECT_EQ(d.endProlog, offsetOf("%%BeginSetup"));
    EXPECT_EQ(d.endSetup, offsetOf("%%Page: one"));
    EXPECT_EQ(d.pages[0].begin, offsetOf("%%Page: one"));
    EXPECT_EQ(d.pages[0].end, offsetOf("%%Page: two"));
    EXPECT_EQ(d.pages[2].end, offsetOf("%%Trailer"));
    EXPECT_EQ(d.beginTrailer, offsetOf("%%Trailer"));
    EXPECT_EQ(d.endTrailer, kFullDocument.size());
    // Every line counts, skipped ones included.
    EXPECT_EQ(d.lineNumber, 41);
}

TEST(DscScanner, LineEndsOfEveryKindAreSingleLines) {
    for (const char* end : {"\n", "\r", "\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        const std::string stream = replaceAll(
            "%!PS-Adobe-3.0\n%%Pages: 2\n\n%%Page: 1 1\n%%Page: 2 2\n%%EOF\n", "\n", end);
        Document document = parse(stream);
        EXPECT_EQ(document->pageCount, 2u);
        EXPECT_EQ(document->lineNumber, 6);
    }
}

TEST(DscScanner, ACrLfSplitAcrossTwoFeedsIsOneLine) {
    Document document(dscCreate(0));
    // A line whose CR is the last byte held waits for the next byte.
    EXPECT_EQ(feed(document.get(), "%!PS-Adobe-3.0\r\n%%Page: 1 1\r"), 200);
    EXPECT_EQ(feed(document.get(), "\n%%Page: 2 2\r\nshow\r"), 700);
    EXPECT_EQ(feed(document.get(), "\n"), 0);
    EXPECT_EQ(dscFinish(document.get()), 0);
    ASSERT_EQ(document->pageCount, 2u);
    // The second page begins after the LF: no empty line came between.
    EXPECT_EQ(document->pages[1].begin, 29u);
    EXPECT_EQ(document->pages[1].end, 48u);
    EXPECT_EQ(document->lineNumber, 4);

    // Values read up to the line end see the LF as in a single feed: four
    // values and CR LF make a medium with an empty colour and type.
    const std::string media =
        "%!PS-Adobe-3.0\r\n%%DocumentMedia: A4 595 842 80\r\n%%EndComments\r\n";
    for (size_t piece : {size_t{1}, media.find("80") + 3, SIZE_MAX}) {
        Document medium = parse(media, fixedPieces(piece));
        EXPECT_EQ(medium->mediaCount, 1u) << "pieces of " << piece;
        EXPECT_EQ(medium->endComments, media.find("%%End")) << "pieces of " << piece;
    }

    // At the end of the input the waiting line is handled; a stop there
    // leaves the fix-ups out, as a stop in an earlier feed would.
    Document last = parse("%!PS-Adobe-3.0\r%%Pages: 3\r");
    EXPECT_EQ(last->pagesDeclared, 3);
    Document stopped = parse("%!PS-Adobe-3.0 EPSF-3.0\r%%EndComments\r");
    EXPECT_EQ(stopped->status, 1);
    EXPECT_EQ(stopped->isEpsf, 1);
}

TEST(DscScanner, CountedDataIsPassedOver) {
    struct Case {
        const char* name;
        std::string body;
        uint32_t pages;
    } cases[] = {
        {"two lines", "%%BeginData: 2 Hex Lines\n%%Page: x 5\n%%Page: x 6\n%%EndData\n", 0},
        {"unit ignoring case", "%%BeginData: 1 Hex lInEs\n%%Page: x 5\n%%EndData\n", 0},
        {"bytes by default", "%%BeginData: 12\n%%Page: x 5\n%%EndData\n", 0},
        {"bytes named", "%%BeginData: 12 Binary Bytes\n%%Page: x 5\n%%EndData\n", 0},
        {"binary", "%%BeginBinary: 12\n%%Page: x 5\n%%EndBinary\n", 0},
        {"binary after CR LF", "%%BeginBinary: 12\r\n%%Page: x 5\n%%EndBinary\n", 0},
        {"embedded", "%%BeginDocument: a\n%%Page: x 5\n%%EndDocument\n", 0},
        {"nested embedded",
         "%%BeginDocument: a\n%%BeginDocument: b\n%%EndDocument\n%%Page: x 5\n%%EndDocument\n", 0},
        // Counts of 0 or below skip nothing: the next page line is read.
        {"zero lines", "%%BeginData: 0 Hex Lines\n%%Page: x 5\n", 1},
        {"negative lines", "%%BeginData: -3 Hex Lines\n%%Page: x 5\n", 1},
        {"negative bytes", "%%BeginData: -20\n%%Page: x 5\n", 1},
        {"negative binary", "%%BeginBinary: -20\n%%Page: x 5\n", 1},
        {"no count", "%%BeginData:\n%%Page: x 5\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = "%!PS-Adobe-3.0\n%%Page: 1 1\n" + c.body + "%%EOF\n";
        for (size_t piece : {size_t{1}, size_t{5}, SIZE_MAX}) {
            Document document = parse(stream, fixedPieces(piece));
            EXPECT_EQ(document->pageCount, 1 + c.pages) << "pieces of " << piece;
        }
    }
}

TEST(DscScanner, HugeCountsSkipWithoutOverflow) {
    // The largest counts drop the rest of the stream; count + 1 saturates.
    for (const char* line :
         {"%%BeginData: 2147483647 Hex Lines\n", "%%BeginData: 99999999999 Hex Lines\n",
          "%%BeginBinary: 2147483647\n", "%%BeginData: 4294967296\n"}) {
        SCOPED_TRACE(line);
        Document document =
            parse(std::string("%!PS-Adobe-3.0\n%%Page: 1 1\n") + line + "%%Page: 2 2\n%%EOF\n");
        EXPECT_EQ(document->pageCount, 1u);
        EXPECT_GE(document->skipBytes + document->skipLines, 0);
    }
}

TEST(DscScanner, AMissingCountIsAskedAboutAndAStopEndsTheFeed) {
    Listener listener;
    listener.answers[15] = 2;
    Document document(dscCreate(0));
    listener.attach(document.get());
    EXPECT_EQ(feed(document.get(), "%!PS-Adobe-3.0\n%%Page: 1 1\n%%BeginData: \n%%Page: 2 2\n"),
              700);
    EXPECT_EQ(listener.count(15), 1);
    EXPECT_EQ(document->pageCount, 1u); // this feed took no more lines
    EXPECT_EQ(feed(document.get(), "%%EOF\n"), 0);
    EXPECT_EQ(document->pageCount, 2u);
}

TEST(DscScanner, TheFirstLineDecidesWhatTheStreamIs) {
    struct Case {
        std::string stream;
        int32_t isDsc, isEpsf, hasCtrlD, isPdf, status;
        const char* firstLine;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n", 1, 1, 0, 0, 200, "%!PS-Adobe-3.0 EPSF-3.0"},
        {"%!PS-Adobe-3.0 \t EPSF-3.0\n", 1, 1, 0, 0, 200, "%!PS-Adobe-3.0 \t EPSF-3.0"},
        {"%!PS-Adobe-3.0 Resource\n", 1, 0, 0, 0, 200, "%!PS-Adobe-3.0 Resource"},
        {"%!PS-Adobe-2.0\n", 1, 0, 0, 0, 200, "%!PS-Adobe-2.0"},
        {"%!\n", 0, 0, 0, 0, 1, "%!"},
        {"\x04%!PS-Adobe-3.0\n", 1, 0, 1, 0, 200, "%!PS-Adobe-3.0"},
        {"\x04\x04%!PS-Adobe-3.0\n", 0, 0, 1, 0, 1, "\x04%!PS-Adobe-3.0"},
        {"%PDF-1.7\n", 0, 0, 0, 1, 100, nullptr},
        {"  %!PS-Adobe-3.0\n", 0, 0, 0, 0, 1, "%!PS-Adobe-3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stream));
        Document document(dscCreate(0));
        EXPECT_EQ(feed(document.get(), c.stream), c.status);
        EXPECT_EQ(document->isDsc, c.isDsc);
        EXPECT_EQ(document->isEpsf, c.isEpsf);
        EXPECT_EQ(document->hasCtrlD, c.hasCtrlD);
        EXPECT_EQ(document->isPdf, c.isPdf);
        if (c.firstLine == nullptr) {
            EXPECT_EQ(document->firstLine, nullptr);
        } else {
            EXPECT_STREQ(document->firstLine, c.firstLine);
        }
    }
}

TEST(DscScanner, PjlLinesArePassedOneFurtherLinePerFeed) {
    const std::string uel = "\x1b%-12345X";
    {
        Document document(dscCreate(0));
        EXPECT_EQ(feed(document.get(), uel + "@PJL JOB\n%!PS-Adobe-3.0\n"), 200);
        EXPECT_EQ(document->hasPjl, 1);
        EXPECT_EQ(document->isDsc, 1);
    }
    {
        Document document(dscCreate(0));
        const std::string stream =
            uel +
            "@PJL JOB\r\n@PJL SET A=1\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS-Adobe-3.0\r\n";
        EXPECT_EQ(feed(document.get(), stream), 0);
        EXPECT_EQ(document->isDsc, 0);
        EXPECT_EQ(feed(document.get(), "%%Pages: 1\r\n"), 0);
        EXPECT_EQ(document->isDsc, 0);
        EXPECT_EQ(feed(document.get(), "%%Title: t\r\n"), 206);
        EXPECT_EQ(document->isDsc, 1);
        EXPECT_EQ(document->hasPjl, 1);
        EXPECT_EQ(document->pagesDeclared, 1);
        // Offsets count from the first byte handed over, PJL included.
        EXPECT_EQ(document->beginComments, stream.find("%!PS"));
    }
}

TEST(DscScanner, ADosEpsHeaderSkipsToThePostScriptPart) {
    const std::string postScript =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 20\n%%Page: 1 1\n";
    const std::string preview(50, '\x04');
    const std::string stream = dosEpsHeader(30 + 50, static_cast<uint32_t>(postScript.size())) +
                               preview + postScript + "%%Page: 2 2\n%%EOF\n";
    Document document = parse(stream);
    ASSERT_NE(document->dosEpsHeader, nullptr);
    EXPECT_EQ(document->dosEpsHeader->postScriptBegin, 80u);
    EXPECT_EQ(document->dosEpsHeader->checksum, 0xFFFFu);
    EXPECT_EQ(document->beginComments, 80u);
    EXPECT_EQ(document->postScriptEnd, 80u + postScript.size());
    EXPECT_EQ(document->isEpsf, 1);
    EXPECT_EQ(document->pageCount, 1u); // nothing past the PostScript part is read
}

TEST(DscScanner, DosEpsOffsetsThatCannotBeRightAreNotFollowed) {
    const std::string postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%Page: 1 1\n%%Page: 2 2\n%%EOF\n";
    {
        // A PostScript part said to begin inside the header skips nothing.
        Document document = parse(dosEpsHeader(4, 1000) + postScript);
        EXPECT_EQ(document->isDsc, 1);
        EXPECT_EQ(document->beginComments, 30u);
        EXPECT_EQ(document->skipBytes, 0);
    }
    {
        // An end beyond the 32-bit range sets no end.
        Document document = parse(dosEpsHeader(30, 0xFFFFFFF0u) + postScript);
        EXPECT_EQ(document->postScriptEnd, 0u);
        EXPECT_EQ(document->pageCount, 2u);
    }
}

TEST(DscScanner, LongLinesAndTheLastLine) {
    {
        // 4096 unread bytes without a line end are delivered as one line.
        Document document(dscCreate(0));
        EXPECT_EQ(feed(document.get(), "%!PS-Adobe-3.0\n%%Title: " + std::string(4086, 'x')), 200);
        EXPECT_EQ(document->title, nullptr);
        EXPECT_EQ(feed(document.get(), "y"), 206);
        ASSERT_NE(document->title, nullptr);
        EXPECT_EQ(std::strlen(document->title), 4087u);
    }
    {
        // A last line without a line end is never handled.
        Document document = parse("%!PS-Adobe-3.0\n%%Pages: 1\n%%Title: never");
        EXPECT_EQ(document->pagesDeclared, 1);
        EXPECT_EQ(document->title, nullptr);
    }
    {
        // Lines longer than the window still move through it.
        Document document = parse("%!PS-Adobe-3.0\n%%Page: 1 1\n" + std::string(20000, 'q') +
                                      "\n%%Page: 2 2\n%%EOF\n",
                                  fixedPieces(3000));
        EXPECT_EQ(document->pageCount, 2u);
    }
}

TEST(DscScanner, CtrlZEndsALineWithoutStoppingTheScan) {
    // Within held bytes the scan goes on to the line end after a Ctrl-Z.
    Document document = parse("%!PS-Adobe-3.0\n%%Pages: 1\x1a%%Title: x\n%%Title: t\x1a");
    EXPECT_EQ(document->pagesDeclared, 1);
    EXPECT_EQ(document->lineNumber, 3);
    // A Ctrl-Z makes the held bytes a line even without a line end.
    ASSERT_NE(document->title, nullptr);
    EXPECT_STREQ(document->title, "t\x1a");

    // A line waiting for the LF of its CR counts once, Ctrl-Z or not.
    Document waiting(dscCreate(0));
    EXPECT_EQ(feed(waiting.get(), "%!PS-Adobe-3.0\n%%Page: 1 1\x1a\r"), 200);
    EXPECT_EQ(feed(waiting.get(), "\n%%Page: 2 2\n"), 700);
    EXPECT_EQ(waiting->lineNumber, 3);
}

TEST(DscScanner, EndCommentsStopsTheParse) {
    const std::string stream =
        "%!PS-Adobe-3.0\n%%Pages: 2\n%%BoundingBox: 0 0 612 792\n%%EndComments\n"
        "%%BeginProlog\n%%EndProlog\n%%Page: 1 1\n%%Page: 2 2\n";
    Document document(dscCreate(0));
    EXPECT_EQ(feed(document.get(), stream), 1);
    EXPECT_EQ(feed(document.get(), "%%Page: 3 3\n"), 1);
    EXPECT_EQ(dscFinish(document.get()), 0);
    EXPECT_EQ(document->endComments, stream.find("%%EndComments"));
    EXPECT_EQ(document->pagesDeclared, 2);
    EXPECT_EQ(document->pageCount, 0u);
    EXPECT_EQ(document->beginProlog, 0u);
    EXPECT_EQ(document->endOfInput, 0); // the fix-ups do not run after a stop
}
