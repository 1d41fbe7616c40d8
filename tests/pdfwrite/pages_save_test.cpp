// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSavePages: a new file of many pages in one pass. One page gives the
// bytes of one fltSave; many pages give the page groups, header fields and
// page list that a first save and its appends give, in a file of one part
// that outside readers take and whose size grows with the pages alone. A
// failure leaves the target as it was, and every page opened is closed.
#include "base/own_file_format.h"
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/pages_save.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace testsupport;
using writertest::PagesCalls;
using writertest::PagesFile;
using writertest::SaveSetup;

namespace {

// The kinds differ in stored format and depth. bitmapBits is the depth of the bitmap handed in and
// saveBits the depth asked of the file, so 8 and 2 make the save reduce it. textOption is ORed
// into the option flags, 0 for none.
struct PageKind {
    const char* name;
    int32_t format, bitmapBits, saveBits, textOption;
};

// The order matters: makePages deals these out by index modulo 7, so nine pages cover all the
// kinds and repeat the first two, while a test of four or five pages sees only the head of the
// list.
const PageKind kKinds[] = {
    {"1-bit raw", 146, 1, 1, 0},       {"24-bit raw ASCII85", 146, 24, 24, kSaveOptionAscii85},
    {"8 to 2 bits raw", 146, 8, 2, 0}, {"G4 ASCIIHex", 149, 1, 1, kSaveOptionAsciiHex},
    {"LZW 8-bit", 179, 8, 8, 0},       {"JPEG 24-bit", 150, 24, 24, 0},
    {"JBIG2", 188, 1, 1, 0},
};

// Pages of the kinds in turn, each of a size of its own.
std::vector<std::unique_ptr<SaveSetup>> makePages(const std::string& path, size_t count) {
    // Held by unique_ptr so that each setup keeps its address while the vector grows; pointers()
    // hands out those addresses.
    std::vector<std::unique_ptr<SaveSetup>> pages;
    for (size_t i = 0; i < count; ++i) {
        const PageKind& kind = kKinds[i % std::size(kKinds)];
        // Page 0 is 48 by 40, page 2 is 50 by 44, page 8 is 56 by 56. With no two sizes alike, a
        // page written in the wrong place cannot pass for its neighbour.
        const auto grow = static_cast<int32_t>(i);
        pages.push_back(std::make_unique<SaveSetup>(path, 48 + grow, 40 + 2 * grow, kind.bitmapBits,
                                                    i % 2 == 0 ? 1 : -1, kind.format,
                                                    kind.saveBits));
        pages.back()->options().flags = kind.textOption | kSaveOptionPagePoints;
        pages.back()->bitmap().xResolution = 96;
        pages.back()->bitmap().yResolution = 96;
    }
    return pages;
}

// The result only borrows: the vector of owners must outlive it and the save that uses it.
std::vector<SaveSetup*> pointers(const std::vector<std::unique_ptr<SaveSetup>>& pages) {
    std::vector<SaveSetup*> out;
    for (const auto& page : pages) {
        out.push_back(page.get());
    }
    return out;
}

// A view, not a copy: the Bytes must stay alive and unchanged while it is used, which is why
// callers keep the file in a named local.
std::string_view textOf(const Bytes& file) {
    return {reinterpret_cast<const char*>(file.data()), file.size()};
}

// The bytes of the page group starting at object first: from its page
// object to the end of its image length object (the last one written).
std::string groupText(const Bytes& file, int32_t first) {
    const std::string_view text = textOf(file);
    // The newline after /Page keeps the page tree's /Pages from matching.
    const std::string head = std::to_string(first) + " 0 obj\n<<\n/Type /Page\n";
    size_t at = 0;
    while ((at = text.find(head, at)) != std::string_view::npos) {
        // Object 18's heading is also found inside "118 0 obj", so a match counts only at the
        // start of a line. Testing at > 0 first keeps the look back inside the text.
        if (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) {
            break;
        }
        // Step past the rejected match, or find would return the same place for ever.
        ++at;
    }
    if (at == std::string_view::npos) {
        return {};
    }
    // A group takes seven object numbers, but the one written last is first + 4, so for the group
    // at 4 the text ends with object 8.
    const std::string last = "\n" + std::to_string(first + 4) + " 0 obj\n";
    const size_t tail = text.find(last, at);
    // A missing last object must stay npos here: npos + 1 wraps to 0 and would search from the top
    // of the file. The 7 added below is the length of "endobj" and its newline.
    const size_t end = tail == std::string_view::npos ? tail : text.find("endobj\n", tail + 1);
    return end == std::string_view::npos ? std::string()
                                         : std::string(text.substr(at, end + 7 - at));
}

// Passes silently where qpdf is not installed. qpdf exits with 0 only if it has neither errors nor
// warnings, and its messages are captured to be shown on failure.
void expectQpdfChecks(const std::string& path, const char* password = "") {
    if (!haveProgram("qpdf")) {
        return;
    }
    std::string out;
    const std::string option = password[0] != '\0' ? std::string(" --password=") + password : "";
    EXPECT_EQ(runCommand("qpdf --check" + option + " '" + path + "' 2>&1", &out), 0) << out;
}

// TearDown runs after the test body's locals are destroyed, even when an ASSERT ended the body
// early, so a block or handle still counted there was left behind by the code under test.
class PagesSave : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(kernelLiveBlocks(), 0);
        EXPECT_EQ(kernelOpenHandles(), 0);
    }
    ScratchFolder folder;
};

TEST_F(PagesSave, OnePageIsTheBytesOfOneSave) {
    for (const PageKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string saved = folder.file("saved.pdf");
        const std::string paged = folder.file("paged.pdf");
        // A width of 37 is no multiple of 8: a 1-bit row fills four bytes and five bits of a
        // fifth, so the padding at the row end is compared too.
        SaveSetup one(saved, 37, 23, kind.bitmapBits, -1, kind.format, kind.saveBits);
        one.options().flags = kind.textOption;
        ASSERT_EQ(one.save(), kResultOk);
        SaveSetup page(paged, 37, 23, kind.bitmapBits, -1, kind.format, kind.saveBits);
        page.options().flags = kind.textOption;
        PagesCalls calls;
        ASSERT_EQ(writertest::savePages(paged, {&page}, {}, &calls), kResultOk);
        EXPECT_EQ(calls.opened, 1);
        EXPECT_EQ(calls.closed, 1);
        EXPECT_EQ(calls.failedPage, -1);
        EXPECT_EQ(readFile(paged), readFile(saved));
    }
}

TEST_F(PagesSave, PagesHoldTheGroupsOfASaveAndItsAppends) {
    constexpr size_t kPages = 9;
    const std::string appended = folder.file("appended.pdf");
    const std::string paged = folder.file("paged.pdf");
    auto appendPages = makePages(appended, kPages);
    for (size_t i = 0; i < kPages; ++i) {
        // The first save creates the file and the later ones append to it, so they must run in
        // page order for the groups to get the same numbers as in the single pass.
        appendPages[i]->options().pageNumber = i == 0 ? 1 : kPageAppend;
        ASSERT_EQ(appendPages[i]->save(), kResultOk) << i;
    }
    auto pages = makePages(paged, kPages);
    ASSERT_EQ(writertest::savePages(paged, pointers(pages)), kResultOk);

    const Bytes a = readFile(appended);
    const Bytes b = readFile(paged);
    // The length field is left out of this comparison, since the appended file also carries the
    // parts its later saves added; it is checked against the file's own size below.
    for (const int32_t field : {kHeaderLastGroupField, kHeaderSizeField}) {
        EXPECT_EQ(headerField(b.data(), field), headerField(a.data(), field)) << field;
    }
    // Objects 1 to 3 come before the first group, so page 1 starts at 4 and page 9 at 4 + 7 * 8 =
    // 60.
    EXPECT_EQ(headerField(b.data(), kHeaderLastGroupField), 4 + 7 * (kPages - 1));
    EXPECT_EQ(headerField(b.data(), kHeaderLengthField), static_cast<int32_t>(b.size()));
    for (size_t i = 0; i < kPages; ++i) {
        const auto first = static_cast<int32_t>(4 + 7 * i);
        const std::string group = groupText(b, first);
        EXPECT_FALSE(group.empty()) << i;
        // The groups sit at different offsets in the two files, so equal bytes also show that
        // nothing inside a group depends on its position.
        EXPECT_EQ(group, groupText(a, first)) << "page " << i + 1;
    }
    // One part: one table, one trailer, and the page tree lists the groups.
    const std::string_view text = textOf(b);
    EXPECT_EQ(text.find("trailer"), text.rfind("trailer"));
    const auto tree = static_cast<size_t>(headerField(b.data(), kHeaderPagesOffsetField));
    // The constant has to end just where the page count goes. The list then reads "4 0 R 11 0 R"
    // and so on to "60 0 R", with a space before the closing bracket; the 2 added below covers
    // that bracket and the newline.
    std::string kids = std::string(kNewFilePageTree) + std::to_string(kPages) + "\n/Kids [";
    for (size_t i = 0; i < kPages; ++i) {
        kids += std::to_string(4 + 7 * i) + " 0 R ";
    }
    EXPECT_EQ(text.substr(tree, kids.size() + 2), kids + "]\n");
    expectQpdfChecks(paged);
    if (haveProgram("mutool")) {
        // The same pages, drawn.
        const std::string a1 = folder.file("a"), b1 = folder.file("b");
        // mutool puts the page number, counted from 1, in place of %d, hence the loop from 1.
        ASSERT_EQ(runCommand("mutool draw -q -r 36 -o " + a1 + "%d.ppm " + appended), 0);
        ASSERT_EQ(runCommand("mutool draw -q -r 36 -o " + b1 + "%d.ppm " + paged), 0);
        for (size_t i = 1; i <= kPages; ++i) {
            EXPECT_EQ(readFile(b1 + std::to_string(i) + ".ppm"),
                      readFile(a1 + std::to_string(i) + ".ppm"))
                << "page " << i;
        }
    }
}

TEST_F(PagesSave, EncryptedPagesNumberOnFromTheDictionary) {
    for (const bool use128 : {false, true}) {
        SCOPED_TRACE(use128 ? "128-bit" : "40-bit");
        const std::string path = folder.file("locked.pdf");
        auto pages = makePages(path, 4);
        PagesFile file;
        file.userPassword = "user";
        file.ownerPassword = "owner";
        file.use128 = use128;
        ASSERT_EQ(writertest::savePages(path, pointers(pages), file), kResultOk);
        const Bytes b = readFile(path);
        EXPECT_TRUE(textOf(b).starts_with(use128 ? kOwnHeader14 : kOwnHeader12));
        // One more object precedes the pages than in a plain file, so page 1 starts at 5, page 4
        // at 5 + 21 = 26, and the size field is 5 + 28 = 33.
        EXPECT_EQ(headerField(b.data(), kHeaderLastGroupField), 5 + 7 * 3);
        EXPECT_EQ(headerField(b.data(), kHeaderSizeField), 5 + 7 * 4);
        expectQpdfChecks(path, "user");
    }
}

TEST_F(PagesSave, SizeGrowsWithThePagesAlone) {
    std::vector<size_t> sizes;
    for (const size_t count : {size_t{1}, size_t{100}, size_t{200}}) {
        const std::string path = folder.file("many.pdf");
        std::vector<std::unique_ptr<SaveSetup>> pages;
        for (size_t i = 0; i < count; ++i) {
            // Tiny pages keep the pixel data small, so that extra bookkeeping per page would show
            // in the totals.
            pages.push_back(std::make_unique<SaveSetup>(path, 8, 8, 8, 1, 146, 8));
        }
        ASSERT_EQ(writertest::savePages(path, pointers(pages)), kResultOk);
        sizes.push_back(readFile(path).size());
    }
    // Each page adds its group and one kid and one table line: the second
    // hundred pages add what the first did, but for a few digits more.
    const double first = static_cast<double>(sizes[1] - sizes[0]) / 99;
    // Taking differences cancels the fixed part of the file. The 2 percent leaves room for longer
    // numbers: page 100 starts at object 697, page 200 at 1397. A page list written anew for each
    // page would push the ratio well above 1.
    const double second = static_cast<double>(sizes[2] - sizes[1]) / 100;
    EXPECT_NEAR(second / first, 1.0, 0.02) << first << " " << second;
}

// A host whose pages can fail.
struct FailingHost {
    std::vector<SaveSetup*> pages;
    // Indexes count from 0, so -1 in failAt or codedAt matches no page.
    int32_t failAt = -1; // openPage gives failCode for this index
    int32_t failCode = -1;
    int32_t codedAt = -1;   // gives a coded image for this index
    int32_t codedTimes = 1; // as often as this
    CodedImage coded{};
    std::vector<int32_t> openedRefused; // codedRefused of every openPage
    int32_t opened = 0;
    int32_t closed = 0;
};

// Plays the host for fltSavePages. A call that fails returns before opened is raised and sets no
// outputs, so opened equals closed only if the save does not close a page that failed to open.
int32_t openFailing(void* host, uint32_t index, int32_t codedRefused, SaveRequest** page,
                    const CodedImage** coded) {
    auto* h = static_cast<FailingHost*>(host);
    h->openedRefused.push_back(codedRefused);
    if (static_cast<int32_t>(index) == h->failAt) {
        return h->failCode;
    }
    ++h->opened;
    *page = &h->pages[index]->request();
    *coded = nullptr;
    // The index is tested first, so codedTimes is used up by the chosen page alone. With 1, the
    // first call gives the coded image and the second falls back to the bitmap.
    if (static_cast<int32_t>(index) == h->codedAt && h->codedTimes-- > 0) {
        *coded = &h->coded;
    }
    return 1;
}

void closeFailing(void* host, uint32_t /*index*/) {
    ++static_cast<FailingHost*>(host)->closed;
}

// The file record carries only the name here; the image and its settings come from each page's
// request. failedPage is read back from the sequence, where fltSavePages leaves it.
int32_t runFailing(const std::string& path, FailingHost& host, uint32_t count,
                   int32_t* failedPage = nullptr) {
    SaveRequest file{};
    file.fileName = path.c_str();
    PageSequence sequence{};
    sequence.size = sizeof sequence;
    sequence.pageCount = count;
    sequence.openPage = &openFailing;
    sequence.closePage = &closeFailing;
    sequence.host = &host;
    const int32_t result = fltSavePages(&file, &sequence);
    if (failedPage != nullptr) {
        *failedPage = sequence.failedPage;
    }
    return result;
}

TEST_F(PagesSave, AFailedPageLeavesTheTargetAsItWas) {
    const std::string path = folder.file("target.pdf");
    const Bytes before = bytesOf("an earlier file");
    struct Case {
        const char* name;
        int32_t failAt, failCode, badFormatAt, result;
    };
    // In each case just one of failAt and badFormatAt is 0 or more, and that is the index expected
    // in failedPage. In the first case pages 0 and 1 have been opened before index 2 fails, so
    // both must be closed.
    const Case cases[] = {
        {"the host's page fails", 2, -1234, -1, -1234},
        {"a page's depth cannot be written", -1, 0, 3, kResultInvalidRequest.code()},
        {"the first page fails", 0, -5, -1, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, before);
        auto pages = makePages(path, 5);
        if (c.badFormatAt >= 0) {
            pages[static_cast<size_t>(c.badFormatAt)]->request().bitsPerPixel = 16;
        }
        FailingHost host;
        host.pages = pointers(pages);
        host.failAt = c.failAt;
        host.failCode = c.failCode;
        int32_t failedPage = 0;
        EXPECT_EQ(runFailing(path, host, 5, &failedPage), c.result);
        EXPECT_EQ(failedPage, c.failAt >= 0 ? c.failAt : c.badFormatAt);
        EXPECT_EQ(host.opened, host.closed);
        EXPECT_EQ(readFile(path), before);
        // No private file left beside it.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        // The target is the one regular file allowed; a leftover working file would make it 2.
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(PagesSave, RequestsWithoutWhatTheSaveNeedsAreRefused) {
    const std::string path = folder.file("never.pdf");
    auto pages = makePages(path, 1);
    FailingHost host;
    host.pages = pointers(pages);
    SaveRequest file{};
    file.fileName = path.c_str();
    PageSequence good{sizeof(PageSequence), 1, &openFailing, &closeFailing, &host, 0};
    struct Case {
        const char* name;
        const SaveRequest* file;
        PageSequence sequence;
    };
    PageSequence noPages = good, small = good, noService = good, tooMany = good;
    noPages.pageCount = 0;
    small.size = 8;
    noService.openPage = nullptr;
    // This is 2147483648, one more than an int32_t can hold.
    tooMany.pageCount = 0x80000000u;
    SaveRequest unnamed{};
    const Case cases[] = {
        {"no pages", &file, noPages},      {"a smaller record", &file, small},
        {"no openPage", &file, noService}, {"more pages than numbers", &file, tooMany},
        {"no file", nullptr, good},        {"no file name", &unnamed, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call takes a sequence it may write to, so it gets a copy of the const case.
        PageSequence sequence = c.sequence;
        EXPECT_EQ(fltSavePages(c.file, &sequence), kResultInvalidRequest);
    }
    EXPECT_EQ(fltSavePages(&file, nullptr), kResultInvalidRequest);
    // Refusal has to come before any work: no page is asked for and no file is made.
    EXPECT_EQ(host.opened, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PagesSave, ARefusedCodedImageIsAskedForAgainAsABitmap) {
    static const uint8_t kNotJpeg[] = "not a JPEG file";
    // A host that gives the coded image once recovers with a bitmap; one that gives it again on
    // the second request makes the save fail.
    for (const int32_t times : {1, 2}) {
        SCOPED_TRACE(times);
        const std::string path = folder.file("coded-" + std::to_string(times) + ".pdf");
        auto pages = makePages(path, 2);
        FailingHost host;
        host.pages = pointers(pages);
        host.codedAt = 1;
        host.codedTimes = times;
        host.coded =
            CodedImage{sizeof(CodedImage), kCodedImageJpeg, kNotJpeg, sizeof kNotJpeg, 0, 0};
        pages[1]->request().format = 150;
        pages[1]->request().bitsPerPixel = 24;
        int32_t failedPage = 0;
        const int32_t result = runFailing(path, host, 2, &failedPage);
        // Page 0 is asked for once and page 1 twice, the second time with codedRefused set. That
        // holds for both values of times, so there is no third try.
        EXPECT_EQ(host.openedRefused, (std::vector<int32_t>{0, 0, 1}));
        EXPECT_EQ(host.opened, host.closed);
        if (times == 1) {
            EXPECT_EQ(result, kResultOk);
            expectQpdfChecks(path);
        } else {
            // Given coded again: what fltSaveCoded gives for it.
            EXPECT_EQ(result, kResultNotOurFormat);
            EXPECT_EQ(failedPage, 1);
            // The path is different for each value of times, so a file found here could only come
            // from this failed save.
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

} // namespace
