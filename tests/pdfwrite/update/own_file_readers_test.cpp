// SPDX-License-Identifier: AGPL-3.0-or-later
// The readers of own files on hand-made files: the positions they rely on,
// and hostile values that must be refused without reading out of bounds.
#include "base/kernel_file.h"
#include "base/result.h"
#include "pdfwrite/update/own_file_readers.h"
#include "pdfwrite/update/trailer_entries.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// Builds small files in memory, writes them to a scratch folder and runs the own-file readers on
// them through a KernelFile handle. ownFile lays out a well-formed file and uses putField to
// overwrite its header fields in place; a test then damages one thing at most, by passing odd
// texts, patching a field again or appending bytes. The fixture's open puts the result on disk.
// Fields go in after the bytes they describe, since offsets and the length are known only then.
// putField checks no bounds, so the offset must leave four bytes inside the string.
void putField(std::string& file, int32_t offset, uint32_t value) {
    putU32(reinterpret_cast<uint8_t*>(file.data()) + offset, value);
}

// A file with the own header block and a page tree with the given count
// text and kids text; the fields point at it and the stamp is right.
std::string ownFile(const std::string& countText, const std::string& kidsText,
                    const std::string& tail) {
    // The header block is 40 bytes: 9 for the version line, 14 for the marker line, 16 zero bytes
    // that hold the four 32-bit fields, and a newline.
    std::string file = "%PDF-1.2\n%dhi9hklfrp25\n" + std::string(16, '\0') + "\n";
    file += "1 0 obj\n<<\n/Producer ()\n>>\nendobj\n";
    const auto pages = static_cast<uint32_t>(file.size());
    // No closing bracket is added here: kidsText must bring its own, which lets a case leave it
    // out.
    file += "3 0 obj\n<<\n/Type /Pages\n/Count " + countText + "\n/Kids [" + kidsText +
            "\n>>\nendobj\n";
    const auto xref = static_cast<uint32_t>(file.size());
    // The tail lands inside the trailer dictionary, so a non-empty one must end with a newline to
    // keep the closing >> on its own line.
    file += "xref\n0 1\n0000000000 65535 f \ntrailer\n<<\n/Size 11\n" + tail + ">>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    putField(file, kHeaderPagesOffsetField, pages);
    putField(file, kHeaderLastGroupField, 4);
    putField(file, kHeaderSizeField, 11);
    // The stamp must equal the finished size. Overwriting fields does not change the length, but a
    // test that appends a section has to stamp again.
    putField(file, kHeaderLengthField, static_cast<uint32_t>(file.size()));
    return file;
}

class Readers : public ::testing::Test {
  protected:
    // Each call overwrites the same own.pdf, so the tests let one KernelFile go out of scope
    // before they open the next.
    KernelFile open(const std::string& content) {
        path_ = folder_.file("own.pdf");
        writeFile(path_, content);
        return KernelFile::open(path_.c_str(), kKernelOpenReadWrite, kKernelPermissionWrite);
    }
    ScratchFolder folder_;
    std::string path_;
};

TEST_F(Readers, PageListsOfEverySize) {
    std::string manyKids;
    // The last number is 100004 + 7 * 11999 = 183997, so each entry takes 11 bytes and the list
    // runs to 132000 bytes.
    for (int i = 0; i < 12000; ++i) {
        manyKids += std::to_string(100004 + 7 * i) + " 0 R ";
    }
    struct Case {
        std::string count;
        std::string kids;
        int32_t expectedCount;
        int32_t first;
        int32_t last;
    };
    const Case cases[] = {
        {"1", "4 0 R ]", 1, 4, 4},
        {"3", "4 0 R 11 0 R 18 0 R ]", 3, 4, 18},
        {"12",
         "4 0 R 11 0 R 18 0 R 25 0 R 32 0 R 39 0 R 46 0 R 53 0 R 60 0 R 67 0 R 74 0 R 81 0 R ]", 12,
         4, 81},
        // Six-digit object numbers and five-digit counts, past what fixed
        // buffers sized for small files would hold.
        {"12000", manyKids + "]", 12000, 100004, 100004 + 7 * 11999},
    };
    for (const Case& c : cases) {
        KernelFile file = open(ownFile(c.count, c.kids, ""));
        // Starts from an offset that is neither the file start nor the page tree, so the check
        // after the read shows whether the reader put the position back.
        EXPECT_EQ(kernelFileSeek(file.handle(), 7, kKernelSeekStart), 7);
        int32_t count = 0;
        PageObjectList kids;
        ASSERT_EQ(readPageList(file.handle(), &count, kids), kResultOk) << c.count;
        EXPECT_EQ(count, c.expectedCount);
        // Stops here on a wrong size, because objectAt below is called with the first and last
        // index.
        ASSERT_EQ(kids.size(), c.expectedCount);
        EXPECT_EQ(kids.objectAt(0), c.first);
        EXPECT_EQ(kids.objectAt(count - 1), c.last);
        EXPECT_EQ(kernelFileSeek(file.handle(), 0, kKernelSeekCurrent), 7) << "position restored";
    }
}

TEST_F(Readers, HostilePageTreesAreRefused) {
    struct Case {
        const char* name;
        std::string content;
    };
    std::string pastEnd = ownFile("1", "4 0 R ]", "");
    putField(pastEnd, kHeaderPagesOffsetField, static_cast<uint32_t>(pastEnd.size() + 100));
    std::string negative = ownFile("1", "4 0 R ]", "");
    // Read as a signed 32-bit value this is -16.
    putField(negative, kHeaderPagesOffsetField, 0xFFFFFFF0u);
    std::string intoHeader = ownFile("1", "4 0 R ]", "");
    // Offset 3 lies within the version line, ahead of where any object can start.
    putField(intoHeader, kHeaderPagesOffsetField, 3);
    const Case cases[] = {
        {"count zero", ownFile("0", "]", "")},
        {"count text", ownFile("x", "4 0 R ]", "")},
        {"fewer kids", ownFile("3", "4 0 R 11 0 R ]", "")},
        {"more kids", ownFile("1", "4 0 R 11 0 R ]", "")},
        {"no bracket", ownFile("2", "4 0 R 11 0 R", "")},
        {"huge count", ownFile("99999999999", "4 0 R ]", "")},
        {"huge kid", ownFile("1", "99999999999 0 R ]", "")},
        {"offset past end", pastEnd},
        {"negative offset", negative},
        {"offset in header", intoHeader},
    };
    for (const Case& c : cases) {
        KernelFile file = open(c.content);
        // No case holds -5 as its count, so finding it afterwards proves that a refused read
        // leaves the output untouched.
        int32_t count = -5;
        PageObjectList kids;
        EXPECT_EQ(readPageList(file.handle(), &count, kids), kResultNotOwnFile) << c.name;
        EXPECT_EQ(count, -5) << c.name;
    }
}

TEST_F(Readers, LengthStampHeaderAndFields) {
    std::string good = ownFile("1", "4 0 R ]", "");
    {
        KernelFile file = open(good);
        EXPECT_EQ(checkOwnHeader(file.handle()), kResultOk);
        EXPECT_EQ(checkLengthStamp(file.handle()), kResultOk);
        int32_t value = 0;
        EXPECT_EQ(readHeaderField(file.handle(), kHeaderSizeField, &value), kResultOk);
        EXPECT_EQ(value, 11);
        EXPECT_EQ(checkGroupFields(4, 11), kResultOk);
    }
    {
        // The stamp still gives the length before the extra text, so the file is now longer than
        // it claims.
        KernelFile file = open(good + "appended by someone else");
        EXPECT_EQ(checkLengthStamp(file.handle()), kResultNotOwnFile);
    }
    {
        // These 21 bytes end before the fields begin at offset 23, so the length stamp can't be
        // read at all, which is a different result from a wrong one.
        KernelFile file = open("%PDF-1.4\n%dhi9hklfrp2");
        EXPECT_EQ(checkOwnHeader(file.handle()), kResultNotOwnFile);
        EXPECT_EQ(checkLengthStamp(file.handle()), kResultReadFailed) << "short reads are failures";
    }
    {
        // With 123 bytes there is enough to read the whole header block; the refusal comes from
        // its content and not from a short read.
        KernelFile file = open("%PDF-1.3\n%dhi9hklfrp25\n" + std::string(100, ' '));
        EXPECT_EQ(checkOwnHeader(file.handle()), kResultNotOwnFile);
    }
    EXPECT_EQ(checkGroupFields(4, 10), kResultNotOwnFile);
    EXPECT_EQ(checkGroupFields(2, 11), kResultNotOwnFile);
    // Adding another seven object numbers to this size would overflow int32_t.
    EXPECT_EQ(checkGroupFields(4, INT32_MAX - 3), kResultNotOwnFile);
}

TEST_F(Readers, PreviousXrefFromTheTail) {
    // The carriage-return tail of an update section.
    std::string file = ownFile("1", "4 0 R ]", "");
    const size_t xref = file.size();
    // The free entry alone ends in both carriage return and newline, because a cross-reference
    // entry is 20 bytes long. The file now has two startxref numbers and a /Prev of 1; the reader
    // must return the last startxref number.
    file += "xref\r0 2\r0000000000 65535 f\r\ntrailer\r<<\r/Size 18\r/Prev 1 \r>>\rstartxref\r" +
            std::to_string(xref) + "\r%%EOF\r";
    putField(file, kHeaderLengthField, static_cast<uint32_t>(file.size()));
    {
        KernelFile f = open(file);
        int32_t value = 0;
        ASSERT_EQ(readPreviousXref(f.handle(), &value), kResultOk);
        EXPECT_EQ(value, static_cast<int32_t>(xref));
    }
    struct Case {
        const char* name;
        std::string tail;
    };
    // Each tail follows a valid one from ownFile, so falling back to the earlier startxref would
    // wrongly succeed. Offset 45 is the "b" in "1 0 obj", five bytes past the header block.
    const Case bad[] = {
        {"not at xref", "startxref\r45\r%%EOF\r"},
        {"past the end", "startxref\r999999\r%%EOF\r"},
        {"zero", "startxref\r0\r%%EOF\r"},
        {"no number", "startxref\r\r%%EOF\r\r\r\r\r"},
    };
    for (const Case& c : bad) {
        KernelFile f = open(ownFile("1", "4 0 R ]", "") + c.tail);
        int32_t value = 0;
        EXPECT_EQ(readPreviousXref(f.handle(), &value), kResultNotOwnFile) << c.name;
    }
}

TEST_F(Readers, TrailerSecurityEntries) {
    {
        // A trailer without /Encrypt is a successful read of a plain file, not an error.
        KernelFile file = open(ownFile("1", "4 0 R ]", ""));
        TrailerSecurity security;
        ASSERT_EQ(readTrailerSecurity(file.handle(), &security), kResultOk);
        EXPECT_FALSE(security.encrypted);
    }
    // Object 4 is the encryption dictionary here, so the only kid is 5.
    KernelFile file = open(
        ownFile("1", "5 0 R ]",
                "/Encrypt 4 0 "
                "R\n/ID[<00112233445566778899aabbccddeeff><00000000000000000000000000000000>]\n"));
    TrailerSecurity security;
    ASSERT_EQ(readTrailerSecurity(file.handle(), &security), kResultOk);
    EXPECT_TRUE(security.encrypted);
    // Both entries come back as the text in the trailer, without the line end.
    EXPECT_EQ(security.encryptEntry, "/Encrypt 4 0 R");
    EXPECT_EQ(security.idEntry,
              "/ID[<00112233445566778899aabbccddeeff><00000000000000000000000000000000>]");
    ASSERT_TRUE(security.hasFileId);
    // The file id is the first of the two hex strings, decoded to 16 bytes: its first pair is 00
    // and its last is ff.
    EXPECT_EQ(security.fileId[0], 0x00);
    EXPECT_EQ(security.fileId[15], 0xff);
}

} // namespace
