// SPDX-License-Identifier: AGPL-3.0-or-later
// The update sections byte for byte (append to a one-page file, insert,
// replacement of page 2 of three, deletion of page 2 of three, with and
// without encryption), and what a save or deletion refuses, leaving the
// file as it was: a foreign file, a length stamp that is off, pages out of
// range, the only page, the size limit. A short write part-way leaves the
// file as it was, its pages rendering and the next update accepted.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/save.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// Reads four bytes of the file's text as a number. The caller must keep at + 4 within the text, as
// nothing is checked here. The tests read offsets 23 (where the page tree object starts), 27
// (first object number of the newest page group), 31 (the next free object number) and 35 (the
// file's length), so bytes 23 to 38 are what an update may change in place.
uint32_t field(const std::string& text, size_t at) {
    return getU32(reinterpret_cast<const uint8_t*>(text.data()) + at);
}

// A cross-reference entry for an object in use. It is always 20 bytes for offsets of up to ten
// digits: offset 36 gives "0000000036 00000 n" and the two line-end bytes.
std::string entry(size_t offset) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
    return line;
}

// Where "N 0 obj" begins in text at or after from (npos when absent).
size_t objectAt(const std::string& text, int number, size_t from) {
    const std::string head = std::to_string(number) + " 0 obj";
    for (size_t at = text.find(head, from); at != std::string::npos; at = text.find(head, at + 1)) {
        // "1 0 obj" is also the tail of "11 0 obj", so a match counts only at the start of the
        // text or right after a line end.
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
            return at;
        }
    }
    return std::string::npos;
}

// The entries of the seven group objects a ... a + 6 in number order.
std::string groupEntries(const std::string& text, int a, size_t from) {
    std::string entries;
    for (int n = a; n < a + 7; ++n) {
        // The expected offsets come from where the objects really stand, so a table that points
        // elsewhere fails the comparison. Searching from the new section keeps older text out of
        // it. An object that is not found fails here, and the loop goes on with the rest.
        const size_t at = objectAt(text, n, from);
        EXPECT_NE(at, std::string::npos) << n;
        entries += entry(at);
    }
    return entries;
}

// Saves one 1-bit image, 10 pixels high, through SaveSetup. The page is a page number or
// kPageAppend, and optionFlags turns the save into an insertion or replacement. A caller passes
// another width to tell its page from the others by the MediaBox.
int32_t savePage(const std::string& path, int32_t page, int32_t optionFlags, const char* user = "",
                 const char* owner = "", int32_t width = 10) {
    SaveSetup setup(path, width, 10, 1, 1, 146, 1);
    setup.options().pageNumber = page;
    setup.options().flags = optionFlags;
    setup.setPasswords(user, owner, false, -4);
    return setup.save();
}

// Takes no password: the encrypted runs delete pages through this same call. The request only
// borrows the path's characters, which outlive the call.
int32_t deleteFrom(const std::string& path, int32_t page) {
    DeleteRequest request{path.c_str(), page};
    return fltDeletePage(&request);
}

// The first /ID element of the file's first trailer, as written.
std::string idLine(const std::string& text) {
    const size_t at = text.find("/ID[");
    // Runs from "/ID[" through the first closing bracket, or is empty when there is no such entry.
    // The update trailers of encrypted files must repeat this text unchanged.
    return at == std::string::npos ? "" : text.substr(at, text.find(']', at) - at + 1);
}

// Builds the file by one new save and two appends, so it already ends in an update section. An
// ASSERT here only returns from this helper, which is why callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void makeThreePages(const std::string& path, const char* user = "", const char* owner = "") {
    ASSERT_EQ(savePage(path, 1, 0, user, owner), kResultOk);
    ASSERT_EQ(savePage(path, kPageAppend, 0, user, owner), kResultOk);
    ASSERT_EQ(savePage(path, kPageAppend, 0, user, owner), kResultOk);
}

// Each test runs once plain and once encrypted. Expected object numbers are all counted from
// first(), seven per page group: pages one to three start at 4, 11 and 18 in a plain file, and at
// 5, 12 and 19 in an encrypted one.
class UpdateSections : public ::testing::TestWithParam<bool> {
  protected:
    // Encrypted files are made with user and owner passwords and saved
    // into with the owner password.
    bool encrypted() const { return GetParam(); }
    const char* user() const { return encrypted() ? "user" : ""; }
    const char* owner() const { return encrypted() ? "owner" : ""; }
    // The group numbers of a new file start one later with object 4 the
    // encryption dictionary.
    int first() const { return encrypted() ? 5 : 4; }
    ScratchFolder folder;
};

TEST_P(UpdateSections, AppendToAOnePageFile) {
    const std::string path = folder.file("one.pdf");
    ASSERT_EQ(savePage(path, 1, 0, user(), owner()), kResultOk);
    const std::string before = readTextFile(path);
    // A newly made file ends its startxref line with \n, while update sections end theirs with \r,
    // so the search text depends on what was written last. The 10 skips the keyword and its line
    // end, and stoul stops after the digits.
    const size_t previousXref = std::stoul(before.substr(before.rfind("startxref\n") + 10));
    ASSERT_EQ(savePage(path, kPageAppend, 0, "", owner()), kResultOk);
    const std::string after = readTextFile(path);

    // In a plain file the first group is 4 to 10, so the new one starts at 11 and /Size becomes
    // 18. With encryption these are 12 and 19.
    const int a = first() + 7, size = first() + 7 + 7;
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 23), before.substr(0, 23));
    // Apart from the four fields in bytes 23 to 38, the old content must stay byte for byte,
    // because the new section's /Prev still leads to it.
    EXPECT_EQ(after.substr(39, before.size() - 39), before.substr(39));
    const std::string section = after.substr(before.size());
    const size_t info = before.size();
    // The rewritten object 1 is exactly 36 bytes long, so the page tree starts 36 bytes into the
    // section.
    const size_t pages = info + 36;
    const std::string head = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r"
                             "3 0 obj\r<<\r/Type /Pages\r/Count 2\r/Kids [" +
                             std::to_string(first()) + " 0 R " + std::to_string(a) +
                             " 0 R ]\r>>\rendobj\r";
    EXPECT_EQ(section.substr(0, head.size()), head);
    EXPECT_EQ(objectAt(after, a, info), info + head.size());
    // In each group the image is the fourth object, hence a + 3.
    EXPECT_NE(after.find("/Im2 " + std::to_string(a + 3) + " 0 R", info), std::string::npos);
    // The last match is the new section's table. Its position is also the number expected after
    // startxref.
    const size_t xref = after.rfind("xref\r0 2\r");
    const std::string security =
        encrypted() ? "/Encrypt 4 0 R\r" + idLine(before) + "\r" : std::string();
    // The table lists just what the section rewrote or added: objects 0 and 1, the page tree as
    // object 3, and the seven objects of the new group.
    EXPECT_EQ(after.substr(xref), "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + "3 1 \r" +
                                      entry(pages) + std::to_string(a) + " 7 \r" +
                                      groupEntries(after, a, info) + "trailer\r<<\r/Size " +
                                      std::to_string(size) + "\r/Info 1 0 R \r/Root 2 0 R \r" +
                                      security + "/Prev " + std::to_string(previousXref) +
                                      " \r>>\rstartxref\r" + std::to_string(xref) + "\r%%EOF\r");
    EXPECT_EQ(field(after, 23), pages);
    EXPECT_EQ(field(after, 27), static_cast<uint32_t>(a));
    EXPECT_EQ(field(after, 31), static_cast<uint32_t>(size));
    EXPECT_EQ(field(after, 35), after.size());
}

TEST_P(UpdateSections, InsertPlacesThePageAndClampsItsNumber) {
    const std::string path = folder.file("insert.pdf");
    ASSERT_EQ(savePage(path, 1, 0, user(), owner()), kResultOk);
    ASSERT_EQ(savePage(path, kPageAppend, 0, "", owner()), kResultOk);
    // Numbered in the order the pages are saved, not by their place in the document: each save
    // takes the next seven object numbers wherever its page goes.
    const int p1 = first(), p2 = first() + 7, p3 = first() + 14, p4 = first() + 21;
    const int p5 = first() + 28;
    auto kids = [&]() {
        const std::string text = readTextFile(path);
        // Older page trees stay in the file, so only the last /Kids array shows the current order.
        const size_t at = text.rfind("/Kids [");
        return text.substr(at, text.find(']', at) - at + 1);
    };
    auto ref = [](int n) { return std::to_string(n) + " 0 R "; };
    ASSERT_EQ(savePage(path, 1, kSaveOptionInsert, "", owner()), kResultOk);
    EXPECT_EQ(kids(), "/Kids [" + ref(p3) + ref(p1) + ref(p2) + "]");
    ASSERT_EQ(savePage(path, 10, kSaveOptionInsert, "", owner()), kResultOk); // appended
    EXPECT_EQ(kids(), "/Kids [" + ref(p3) + ref(p1) + ref(p2) + ref(p4) + "]");
    ASSERT_EQ(savePage(path, 0, kSaveOptionInsert, "", owner()), kResultOk); // page 1
    EXPECT_EQ(kids(), "/Kids [" + ref(p5) + ref(p3) + ref(p1) + ref(p2) + ref(p4) + "]");
    // Counts grow from 1 to 5 over the saves, so "/Count 5" can only come from the newest tree and
    // a search from the start is enough.
    EXPECT_NE(readTextFile(path).find("/Count 5\r"), std::string::npos);
}

TEST_P(UpdateSections, ReplacePageTwoOfThree) {
    const std::string path = folder.file("replace.pdf");
    ASSERT_NO_FATAL_FAILURE(makeThreePages(path, user(), owner()));
    const std::string before = readTextFile(path);
    // The last save was an append, so its startxref line ends with \r.
    const size_t previousXref = std::stoul(before.substr(before.rfind("startxref\r") + 10));
    ASSERT_EQ(savePage(path, 2, kSaveOptionReplace, "", owner(), 12), kResultOk);
    const std::string after = readTextFile(path);

    // In a plain file the replaced page is object 11, the new group starts at 25 and /Size becomes
    // 32.
    const int o = first() + 7, a = first() + 21, size = first() + 28;
    // Compared up to 27 rather than 23, so the page tree's offset in bytes 23 to 26 is covered
    // too.
    EXPECT_EQ(after.substr(0, 27), before.substr(0, 27)); // the page tree stays
    EXPECT_EQ(after.substr(39, before.size() - 39), before.substr(39));
    const size_t info = before.size(), page = info + 36;
    // The page object is rewritten under its old number, so the page tree's reference to it still
    // holds. Only its contents (a + 1) and image (a + 3) point into the new group.
    const std::string pageText = std::to_string(o) +
                                 " 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 12 10 ]\r/Parent 3 0 "
                                 "R\r/Resources <<\r/XObject <<\r/Im1 " +
                                 std::to_string(a + 3) +
                                 " 0 R\r>>\r/ProcSet [ /PDF /ImageI ]\r>>\r/Contents " +
                                 std::to_string(a + 1) + " 0 R\r>>\rendobj\r";
    EXPECT_EQ(after.substr(info, 36 + pageText.size()),
              "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r" + pageText);
    const size_t xref = after.rfind("xref\r0 2\r");
    // Here the encryption lines end with \n and stand after /Prev. In the append and delete
    // sections they end with \r and come before it, so the expected texts cannot be shared.
    const std::string security =
        encrypted() ? "/Encrypt 4 0 R\n" + idLine(before) + "\n" : std::string();
    // The subsection at o has two entries: the rewritten page object, and o + 1, the old page's
    // contents, now marked free.
    EXPECT_EQ(after.substr(xref),
              "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + std::to_string(o) + " 2\r" +
                  entry(page) + "0000000000 00001 f\r\n" + std::to_string(a) + " 7\r" +
                  groupEntries(after, a, info) + "trailer\r<<\r/Size " + std::to_string(size) +
                  "\r/Info 1 0 R\r/Root 2 0 R\r/Prev " + std::to_string(previousXref) + "\r" +
                  security + ">>\rstartxref\r" + std::to_string(xref) + "\r%%EOF\r");
    EXPECT_EQ(field(after, 27), static_cast<uint32_t>(a));
    EXPECT_EQ(field(after, 31), static_cast<uint32_t>(size));
    EXPECT_EQ(field(after, 35), after.size());

    // Out of range: refused, the file as it was.
    for (const int32_t page : {0, 4}) {
        // Unlike an insertion, a replacement does not clamp its number: 0 and 4 are both outside
        // three pages.
        EXPECT_EQ(savePage(path, page, kSaveOptionReplace, "", owner()), kResultInvalidRequest);
        EXPECT_EQ(readTextFile(path), after);
    }
}

TEST_P(UpdateSections, DeletePageTwoOfThree) {
    const std::string path = folder.file("delete.pdf");
    ASSERT_NO_FATAL_FAILURE(makeThreePages(path, user(), owner()));
    const std::string before = readTextFile(path);
    const size_t previousXref = std::stoul(before.substr(before.rfind("startxref\r") + 10));
    ASSERT_EQ(deleteFrom(path, 2), kResultOk);
    const std::string after = readTextFile(path);

    // A deletion adds no objects, so /Size stays where three groups left it: 25 in a plain file,
    // 26 in an encrypted one.
    const int p1 = first(), p2 = first() + 7, p3 = first() + 14, size = first() + 21;
    EXPECT_EQ(after.substr(0, 23), before.substr(0, 23));
    EXPECT_EQ(after.substr(27, 8), before.substr(27, 8)); // fields 27 and 31 stay
    EXPECT_EQ(after.substr(39, before.size() - 39), before.substr(39));
    const size_t info = before.size(), pages = info + 36;
    const std::string security =
        encrypted() ? "/Encrypt 4 0 R\r" + idLine(before) + "\r" : std::string();
    const std::string tree = "3 0 obj\r<<\r/Type /Pages\r/Count 2\r/Kids [" + std::to_string(p1) +
                             " 0 R " + std::to_string(p3) + " 0 R ]\r>>\rendobj\r";
    const size_t xref = pages + tree.size();
    // Only the page object p2 is marked free. No page group is written, so the table follows the
    // page tree directly.
    EXPECT_EQ(after.substr(info), "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r" + tree +
                                      "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + "3 1 \r" +
                                      entry(pages) + std::to_string(p2) +
                                      " 1 \r0000000000 00001 f\r\ntrailer\r<<\r/Size " +
                                      std::to_string(size) + "\r/Info 1 0 R \r/Root 2 0 R \r" +
                                      security + "/Prev " + std::to_string(previousXref) +
                                      " \r>>\rstartxref\r" + std::to_string(xref) + "\r%%EOF\r");
    EXPECT_EQ(field(after, 23), pages);
    EXPECT_EQ(field(after, 35), after.size());

    // The next page takes the numbers after the newest group.
    ASSERT_EQ(savePage(path, kPageAppend, 0, "", owner()), kResultOk);
    // The new page gets number 25 in a plain file, taken from the unchanged field at 31. The freed
    // number 11 is not used again.
    EXPECT_NE(readTextFile(path).rfind("/Kids [" + std::to_string(p1) + " 0 R " +
                                       std::to_string(p3) + " 0 R " + std::to_string(size) +
                                       " 0 R ]"),
              std::string::npos);
}

// The generated suffix makes a failing run show which kind of file it used, such as
// AppendToAOnePageFile/Plain.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, UpdateSections, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

TEST(UpdateRefusals, FilesLeftAsTheyWere) {
    ScratchFolder folder;
    const std::string foreign = folder.file("foreign.pdf");
    writeFile(foreign, std::string("%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n"));
    const std::string foreignBefore = readTextFile(foreign);
    EXPECT_EQ(savePage(foreign, 5, 0), kResultNotOwnFile);
    EXPECT_EQ(savePage(foreign, kPageAppend, 0), kResultNotOwnFile);
    EXPECT_EQ(deleteFrom(foreign, 1), kResultNotOwnFile);
    EXPECT_EQ(readTextFile(foreign), foreignBefore);

    const std::string one = folder.file("one.pdf");
    ASSERT_EQ(savePage(one, 1, 0), kResultOk);
    const std::string oneBefore = readTextFile(one);
    EXPECT_EQ(deleteFrom(one, 1), kResultInvalidRequest);
    EXPECT_EQ(readTextFile(one), oneBefore);
    // Page 1 exists, so the refusal comes from giving a password for a file that is not encrypted.
    EXPECT_EQ(savePage(one, 1, kSaveOptionReplace, "user", ""), kResultInvalidRequest);
    EXPECT_EQ(readTextFile(one), oneBefore);

    // Another program appended to it: the stamp no longer matches.
    writeFile(one, oneBefore + "\n");
    // One extra byte is enough: the length stored at offset 35 must equal the real one.
    EXPECT_EQ(savePage(one, kPageAppend, 0), kResultNotOwnFile);
    EXPECT_EQ(deleteFrom(one, 1), kResultNotOwnFile);
    EXPECT_EQ(readTextFile(one), oneBefore + "\n");

    const std::string missing = folder.file("missing.pdf");
    // Deleting needs an existing file, and a failed attempt must not leave an empty one behind.
    EXPECT_EQ(deleteFrom(missing, 1), kResultCannotCreate);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The refused calls, too, must have released every kernel block they took.
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

TEST(UpdateRefusals, SizeLimitCutsTheSectionOff) {
    ScratchFolder folder;
    const std::string path = folder.file("limit.pdf");
    ASSERT_EQ(savePage(path, 1, 0), kResultOk);
    const std::string before = readTextFile(path);
    // A compressed page is not sized before it is written: the limit is met
    // part-way, inside the section's text (300) or in the page group (600).
    for (const int64_t room : {300, 600}) {
        for (const int32_t flags : {0, kSaveOptionReplace}) {
            SaveSetup setup(path, 10, 10, 1, 1, 149, 1);
            // The file has a single page, so the replacement has to name page 1.
            setup.options().pageNumber = flags != 0 ? 1 : kPageAppend;
            setup.options().flags = flags;
            SaveLimits limits;
            // The limit applies to the whole file, not to the section, so the room is added to the
            // present size. Each round relies on the one before having restored the file.
            limits.maxFileBytes = static_cast<int64_t>(before.size()) + room;
            EXPECT_EQ(saveBitmapPage(&setup.request(), limits), kResultInvalidRequest) << room;
            EXPECT_EQ(readTextFile(path), before) << room;
        }
    }
    // An uncompressed page is refused before anything is written.
    SaveSetup large(path, 200, 200, 24, 1, 146, 24);
    large.options().pageNumber = kPageAppend;
    SaveLimits limits;
    // The image alone needs 200 x 200 x 3 = 120000 bytes, far beyond the 2000 left.
    limits.maxFileBytes = static_cast<int64_t>(before.size()) + 2000;
    EXPECT_EQ(saveBitmapPage(&large.request(), limits), kResultInvalidRequest);
    EXPECT_EQ(readTextFile(path), before);
    // With the limit gone the same file takes a page, so the refusals left its stamps usable.
    ASSERT_EQ(savePage(path, kPageAppend, 0), kResultOk);
}

TEST(UpdateRefusals, ShortWriteLeavesTheFileAsItWas) {
    ScratchFolder folder;
    const std::string path = folder.file("short.pdf");
    ASSERT_EQ(savePage(path, 1, 0, "", "", 40), kResultOk);
    ASSERT_EQ(savePage(path, kPageAppend, 0, "", "", 40), kResultOk);
    const std::string before = readTextFile(path);
    // The rewritten object 1 (36 bytes) and page tree (72 bytes) fill the first 108 bytes of the
    // section, so 120 falls just behind them.
    kernelFaultWritesAfter(120); // inside the new page group
    EXPECT_EQ(savePage(path, kPageAppend, 0, "", "", 40), kResultWriteFailed);
    // Switches the fault off again. The check above is an EXPECT, so this line is reached even
    // when that one fails.
    kernelFaultWritesAfter(-1);
    EXPECT_EQ(readTextFile(path), before);
    // Once the writes go through again, the next update is accepted.
    ASSERT_EQ(savePage(path, kPageAppend, 0, "", "", 40), kResultOk);
    // Removes the page just added, leaving the two from before the fault for the rendering check.
    ASSERT_EQ(deleteFrom(path, 3), kResultOk);
    if (!haveProgram("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm missing";
    }
    // The pages written before still show their pixels.
    KernelBitmap source{};
    // Size and depth must match what savePage stored with width 40, or the expected colours would
    // belong to another pattern.
    ASSERT_EQ(kernelBitmapCreate(&source, 40, 10, 1, 1), 1);
    writertest::fillPattern(source);
    for (const int page : {1, 2}) {
        const std::string image = folder.file("page" + std::to_string(page));
        // At 288 dpi, four times 72, each source pixel becomes a 4 x 4 block, so a 40-pixel page
        // is 160 wide and x / 4, y / 4 lead back to the source pixel.
        ASSERT_EQ(runCommand("pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) +
                             " -singlefile -r 288 '" + path + "' " + image + " 2>/dev/null"),
                  0);
        KernelBitmap shown{};
        ASSERT_EQ(kernelImageRead((image + ".ppm").c_str(), &shown), kResultOk);
        // Fatal, because a wider picture would make x / 4 run past the 40 source columns.
        ASSERT_EQ(shown.width, 160);
        int mismatches = 0;
        for (int32_t y = 0; y < shown.height; ++y) {
            for (int32_t x = 0; x < shown.width; ++x) {
                mismatches += kernelBitmapPixelRgb(&shown, x, y) !=
                              writertest::expectedColor(source, x / 4, y / 4, 1);
            }
        }
        EXPECT_EQ(mismatches, 0) << page;
        kernelBitmapFree(&shown);
    }
    kernelBitmapFree(&source);
}

} // namespace
