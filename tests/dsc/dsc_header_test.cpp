// SPDX-License-Identifier: AGPL-3.0-or-later
// Value readers and the header comments.
#include "dsc/dsc_values.h"
#include "dsc_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

using namespace dsctest;

namespace {

// The pointer leads into the string's own storage, so the string must outlive the reader call. A
// temporary such as blanks + "9" qualifies, because it lives until the end of the full expression.
const uint8_t* bytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The lines are placed between the version line and "%%EndComments", so they must end with their
// own line feed. Without it the closing comment would be glued to the last line under test.
Document header(const std::string& lines, Listener* listener = nullptr) {
    return parse("%!PS-Adobe-3.0\n" + lines + "%%EndComments\n", wholePieces(), true, listener);
}

} // namespace

TEST(DscValues, ReadInteger) {
    // The consumed count covers leading blanks and one blank after the number: " 42 " gives 1 + 2
    // + 1 = 4. A line feed or a letter after the number is left alone. A misplaced sign is passed
    // over but ends the value, so "1-2" reads as 1 with 3 bytes consumed. Values beyond 32 bits
    // stop at the nearest limit.
    struct Case {
        std::string text;
        int32_t value;
        size_t consumed;
    } cases[] = {
        {" 42 ", 42, 4},
        {"\t-7\n", -7, 3},
        {"+5x", 5, 2},
        {"1-2", 1, 3},
        {"   ", 0, 3},
        {"x1", 0, 0},
        {"2147483647", INT32_MAX, 10},
        {"2147483648", INT32_MAX, 10},
        {"-99999999999999999999", INT32_MIN, 21},
        {"--3", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 99, so a reader that left the count unset would fail even where 0 is
        // expected.
        size_t consumed = 99;
        EXPECT_EQ(readInteger(bytes(c.text), c.text.size(), &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
    // No more than 255 bytes are looked at.
    const std::string blanks(300, ' ');
    size_t consumed = 0;
    // The digit is at offset 300, beyond the 255 bytes that are read, so the result is 0 although
    // the given size of 301 includes it.
    EXPECT_EQ(readInteger(bytes(blanks + "9"), 301, &consumed), 0);
    EXPECT_EQ(consumed, 255u);
}

TEST(DscValues, ReadReal) {
    // An exponent without digits is consumed but changes nothing: "1e" is 1 with 2 bytes. "1e39"
    // is above the largest float, about 3.4e38, and becomes FLT_MAX; "1e-999" becomes zero.
    struct Case {
        std::string text;
        float value;
        size_t consumed;
    } cases[] = {
        {"611.5 ", 611.5f, 6}, {" -0.25", -0.25f, 6},   {"+1e2", 100.0f, 4},   {".5", 0.5f, 2},
        {"1e", 1.0f, 2},       {"1-2", 1.0f, 3},        {"e5", 0.0f, 2},       {"+-1", 0.0f, 3},
        {"1e39", FLT_MAX, 4},  {"-1e300", -FLT_MAX, 6}, {"1e999", FLT_MAX, 5}, {"1e-999", 0.0f, 6},
        {"abc", 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t consumed = 99;
        EXPECT_EQ(readReal(bytes(c.text), c.text.size(), &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(DscValues, ReadText) {
    // A plain word ends at a blank or line end and takes that one byte along: "word\r\n" consumes
    // 5 and leaves the line feed. A tab does not end it. Text in parentheses keeps balanced inner
    // pairs, drops the outer ones and stops after the closing one. An unknown escape keeps its
    // backslash, an octal escape takes up to three digits, and a backslash before 9 yields a zero
    // byte while the 9 stays.
    struct Case {
        std::string text;
        size_t capacity;
        std::string value;
        size_t consumed;
    } cases[] = {
        {"  word rest", 256, "word", 7},
        {"tab\tin word\n", 256, "tab\tin", 7},
        {"word\r\n", 256, "word", 5},
        {"(a (nested) pair \\) kept) after", 256, "a (nested) pair ) kept", 25},
        {"(open to the end", 256, "open to the end", 16},
        {"(line\nnext)", 256, "line", 6},
        {"(\\n\\r\\t\\b\\f\\\\\\q) ", 256, "\n\r\t\b\f\\\\q", 16},
        {"(\\101\\1012) ", 256, "AA2", 11},
        {"(\\9x) ", 256,
         std::string("\0"
                     "9x",
                     3),
         5},
        {"\\", 256, "\\", 1},
        {"(x\\)", 256, "x\\", 4},   // no byte after the escaped one: no escape
        {"abcdefgh", 5, "abcd", 4}, // never more than capacity - 1 bytes
        {"", 256, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The size matches the largest capacity in the table. A case with a larger capacity needs
        // a larger array.
        char destination[256];
        size_t consumed = 99;
        readText(destination, c.capacity, bytes(c.text), c.text.size(), &consumed);
        // Comparing a counted length, one byte longer than the value, checks the terminator too.
        // It also gets past the zero byte inside the "\9x" result, where a C string comparison
        // would stop.
        EXPECT_EQ(std::string(destination, c.value.size() + 1), c.value + std::string(1, '\0'));
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST(DscHeader, BoundingBoxesRoundAndReplaceAsTheyShould) {
    // A coordinate goes up when its fraction is above one half, so 611.5 gives 611 and 791.51
    // gives 792. Negative values lose their fraction: -1.7 gives -1. An unreadable crop box
    // removes the box already stored, while an unreadable repeat leaves it in place. 2147483520 is
    // 2^31 - 128, the largest float below 2^31.
    struct Case {
        const char* name;
        std::string lines;
        bool present;
        DscBoundingBox box;
        int repeatQuestions;
    } cases[] = {
        {"rounding", "%%BoundingBox: 0.4 0.6 611.5 791.51\n", true, {0, 1, 611, 792}, 0},
        {"negative cut toward zero", "%%BoundingBox: -1.7 -0.5 -0.6 10\n", true, {-1, 0, 0, 10}, 0},
        {"hi-res replaces",
         "%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 611.9 791.7\n",
         true,
         {0, 0, 612, 792},
         0},
        {"first box counts",
         "%%HiResBoundingBox: 0 0 611.9 791.7\n%%BoundingBox: 1 1 2 2\n",
         true,
         {0, 0, 612, 792},
         1},
        {"crop box with three numbers", "%%BoundingBox: 1 2 3 4\n%%CropBox: 1 2 3\n", false, {}, 0},
        {"repeated box with three numbers",
         "%%BoundingBox: 1 2 3 4\n%%BoundingBox: 1 2 3\n",
         true,
         {1, 2, 3, 4},
         1},
        {"continuation repeats", "%%BoundingBox: 1 2 3 4\n%%+ 5 6 7 8\n", true, {1, 2, 3, 4}, 1},
        {"atend", "%%BoundingBox: (atend)\n", false, {}, 0},
        {"beyond 32 bits", "%%BoundingBox: 0 0 3e9 100\n", false, {}, 0},
        {"huge", "%%BoundingBox: 0 0 1e39 100\n", false, {}, 0},
        {"largest that fits",
         "%%BoundingBox: -2147483648 0 2147483520 1\n",
         true,
         {INT32_MIN, 0, 2147483520, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        Document document = header(c.lines, &listener);
        // Question 10 is the one asked about a repeated comment. It is checked before the branch
        // below, so cases that end without a box are covered too.
        EXPECT_EQ(listener.count(10), c.repeatQuestions);
        if (!c.present) {
            EXPECT_EQ(document->boundingBox, nullptr);
            continue;
        }
        // The box is dereferenced next, so a null pointer has to end the test here.
        ASSERT_NE(document->boundingBox, nullptr);
        const DscBoundingBox& b = *document->boundingBox;
        EXPECT_EQ(b.llx, c.box.llx);
        EXPECT_EQ(b.lly, c.box.lly);
        EXPECT_EQ(b.urx, c.box.urx);
        EXPECT_EQ(b.ury, c.box.ury);
    }
    // A box that does not read is asked about; answer 2 stops the parse.
    Listener stopper;
    // Answers are indexed by question number, and question 0 is the one raised by the coordinate
    // 5e9. The "%%Pages: 4" line behind it shows that the parse really stopped, since the count
    // stays 0.
    stopper.answers[0] = 2;
    Document stopped = header("%%BoundingBox: 0 0 5e9 1\n%%Pages: 4\n", &stopper);
    EXPECT_EQ(stopper.count(0), 1);
    EXPECT_EQ(stopped->status, 1);
    EXPECT_EQ(stopped->pagesDeclared, 0);
}

TEST(DscHeader, PagesAndPageOrder) {
    // The first page count is kept when the comment repeats. A second number of -1 gives order 2
    // and 0 gives order 3, the same codes as Descend and Special; 7 is not accepted and leaves 0.
    // An order set by an earlier "%%PageOrder:" is not replaced by the number after the page
    // count.
    struct Case {
        std::string lines;
        int32_t declared;
        int32_t order;
    } cases[] = {
        {"%%Pages: (atend)\n", 0, 0},
        {"%%Pages: 3\n", 3, 0},
        {"%%Pages: 3\n%%Pages: 5\n", 3, 0},
        {"%%Pages: 3 -1\n", 3, 2},
        {"%%Pages: 3 0\n", 3, 3},
        {"%%Pages: 3 7\n", 3, 0},
        {"%%PageOrder: Descend\n%%Pages: 3 1\n", 3, 2},
        {"%%PageOrder:Special\n", 0, 3},
        {"%%Pages: 99999999999\n", INT32_MAX, 0},
        {"%%Pages: many\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Document document = header(c.lines);
        EXPECT_EQ(document->pagesDeclared, c.declared);
        EXPECT_EQ(document->pageOrder, c.order);
    }
}

TEST(DscHeader, SimpleValues) {
    Listener listener;
    Document document =
        header("%%Title: (A \\(title\\))  \n%%Creator: tool 1.0\n%%CreationDate: today\n"
               "%%For: someone\n%%Title: second\n%%LanguageLevel: 4\n%%DocumentData:Binary\n"
               "%%Orientation: Landscape\n%%Orientation: Portrait\n%%Requirements: color\n"
               "%%Unknown: x\n% plain comment\n",
               &listener);
    // The header ends at the plain comment, before %%EndComments.
    EXPECT_STREQ(document->title, "second");
    EXPECT_STREQ(document->creator, "tool 1.0");
    EXPECT_STREQ(document->creationDate, "today");
    EXPECT_STREQ(document->forWhom, "someone");
    // Level 4 is not accepted, so the field stays at 0 and the line is reported instead.
    EXPECT_EQ(document->languageLevel, 0);
    EXPECT_EQ(document->dataKind, 3);
    EXPECT_EQ(document->orientation, 2);
    // Title and Orientation are both repeated in this header, yet the question is asked once.
    EXPECT_EQ(listener.count(10), 1);
    // LanguageLevel 4 and %%Unknown: are reported, two messages each.
    ASSERT_EQ(listener.messages.size(), 4u);
    EXPECT_EQ(listener.messages[0], "Unknown in Comments section at line 7:\n  ");
    EXPECT_EQ(listener.messages[1], "%%LanguageLevel: 4\n");
    EXPECT_EQ(listener.messages[3], "%%Unknown: x\n");

    Document levels = header("%%LanguageLevel: 2\n%%DocumentData: Clean7Bit\n");
    EXPECT_EQ(levels->languageLevel, 2);
    EXPECT_EQ(levels->dataKind, 1);
    Document continued = header("%%Title: first\n%%+ (continued)\n");
    // A continuation line replaces the title instead of extending it, and the parentheses stay
    // part of the stored text.
    EXPECT_STREQ(continued->title, "(continued)");
}

TEST(DscHeader, PaperListsAndDocumentMedia) {
    {
        Document document = header("%%DocumentPaperSizes: a4 Letter\n");
        // The list holds names alone; width and height are filled in from the known paper names.
        ASSERT_EQ(document->mediaCount, 2u);
        EXPECT_STREQ(document->media[0]->name, "a4");
        EXPECT_EQ(document->media[0]->width, 595.0f);
        EXPECT_EQ(document->media[0]->height, 842.0f);
        EXPECT_EQ(document->media[1]->width, 612.0f);
        EXPECT_EQ(document->media[1]->height, 792.0f);
    }
    {
        Document document =
            header("%%DocumentPaperSizes: a4 Letter\n%%+ Legal\n"
                   "%%DocumentPaperColors: white\n%%DocumentPaperWeights: 70 90 110\n"
                   "%%DocumentPaperForms: plain\n");
        ASSERT_EQ(document->mediaCount, 3u);
        // The continuation of a paper size list starts again at the first entry, so Legal replaces
        // a4 while the second entry stays. Colours, weights and forms are matched to entries by
        // position. The third weight has no paper, so it creates an entry without a name that has
        // width 595.
        EXPECT_STREQ(document->media[0]->name, "Legal");
        EXPECT_EQ(document->media[0]->height, 1008.0f);
        EXPECT_STREQ(document->media[0]->colour, "white");
        EXPECT_STREQ(document->media[0]->type, "plain");
        EXPECT_EQ(document->media[1]->weight, 90.0f);
        EXPECT_EQ(document->media[2]->name, nullptr);
        EXPECT_EQ(document->media[2]->weight, 110.0f);
        EXPECT_EQ(document->media[2]->width, 595.0f);
    }
    {
        Document document =
            header("%%DocumentMedia: Plain 595 842 80 white ()\n%%+ (Big one) 1000 2000 0 () x\n"
                   "%%DocumentMedia: \n");
        // Here a continuation line appends a medium instead of starting over. The surplus "x" is
        // ignored, and the empty "%%DocumentMedia:" adds nothing. An empty pair of parentheses
        // gives an empty string, not a null pointer.
        ASSERT_EQ(document->mediaCount, 2u);
        EXPECT_STREQ(document->media[0]->name, "Plain");
        EXPECT_STREQ(document->media[0]->colour, "white");
        EXPECT_STREQ(document->media[0]->type, "");
        EXPECT_STREQ(document->media[1]->name, "Big one");
        EXPECT_EQ(document->media[1]->height, 2000.0f);
        EXPECT_EQ(document->media[1]->weight, 0.0f);
    }
    {
        // Five values: with CR LF the line end is the sixth, with LF the line is reported.
        Document crlf = parse("%!PS-Adobe-3.0\r\n%%DocumentMedia: A 1 2 3 c\r\n%%EndComments\r\n");
        ASSERT_EQ(crlf->mediaCount, 1u);
        EXPECT_STREQ(crlf->media[0]->type, "");
        Document lf = header("%%DocumentMedia: A 1 2 3 c\n");
        EXPECT_EQ(lf->mediaCount, 0u);
    }
}

TEST(DscHeader, TextsOf4095And4096Bytes) {
    // The value after "%%Title: " is stored with its line end: 4095 bytes fit.
    Document fits = header("%%Title: " + std::string(4094, 't') + "\n");
    ASSERT_NE(fits->title, nullptr);
    EXPECT_EQ(std::string(fits->title).size(), 4094u);
    // 4095 letters and the line end make 4096 bytes, one more than fits, so the title stays null
    // instead of being cut.
    Document refused = header("%%Title: " + std::string(4095, 't') + "\n%%Pages: 2\n");
    EXPECT_EQ(refused->title, nullptr);
    EXPECT_EQ(refused->pagesDeclared, 2); // the scan goes on
}

TEST(DscHeader, TheHeaderEndsAtTheFirstLineThatIsNotAHeaderComment) {
    for (const char* ending : {"%%BeginProlog\n", "/code 1 def\n", "% plain\n", "%\n",
                               "%%BeginFont: x\n", "%%Page: 1 1\n", "%%Trailer\n"}) {
        SCOPED_TRACE(ending);
        const std::string stream =
            std::string("%!PS-Adobe-3.0\n%%Pages: 1\n") + ending + "%%Title: late\n";
        Document document = parse(stream);
        // The offset is where the ending line starts: 15 bytes of version line and 11 of "%%Pages:
        // 1", line feeds included.
        EXPECT_EQ(document->endComments, 26u);
        EXPECT_EQ(document->title, nullptr);
    }
    // "%%BeginComments" is the exception among the "%%Begin" lines: the header goes on after it.
    Document begun = parse("%!PS-Adobe-3.0\n%%BeginComments\n%%Title: inside\n%%EndComments\n");
    EXPECT_STREQ(begun->title, "inside");
}
