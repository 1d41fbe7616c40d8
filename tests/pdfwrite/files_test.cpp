// SPDX-License-Identifier: AGPL-3.0-or-later
// Byte-exact checks of the files the writer produces, built here from the
// published formats of the header block, the objects and the tables.
#include "base/result.h"
#include "pdfcrypt/security_handler.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/new_file_writer.h"
#include "pdfwrite/save_context.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstdio>
#include <map>
#include <string>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// Lays the value out low byte first, whatever the host's byte order: 11 becomes 0b 00 00 00. Both
// the header fields and the permissions hashed into the encryption key need this order.
std::string u32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

// Builds a file object by object and remembers where each begins.
struct ExpectedFile {
    std::string bytes;
    std::map<int, size_t> offsets;
    // The offset is noted before the text is appended, so it points at the first digit of "N 0
    // obj", which is what a cross-reference entry must hold. Objects go in by file order, not by
    // number.
    void object(int number, const std::string& text) {
        offsets[number] = bytes.size();
        bytes += text;
    }
};

TEST(NewFile, OneBitUncompressedPageIsByteExact) {
    ScratchFolder folder;
    const std::string path = folder.file("page.pdf");
    SaveSetup setup(path, 100, 50, 1, -1, 146, 1); // stored bottom-up
    ASSERT_EQ(setup.save(), kResultOk);

    // Rows top first, 13 bytes each, 0 = black (the palette is black, white).
    std::string rows;
    for (int y = 0; y < 50; ++y) {
        const uint8_t* row = kernelBitmapRowAt(&setup.bitmap(), y);
        std::string r(reinterpret_cast<const char*>(row), 13);
        // 100 pixels fill 12 bytes and the top four bits of the 13th. The low four bits are
        // padding and are expected as zero in the file, whatever the bitmap holds there.
        r[12] = static_cast<char>(r[12] & 0xf0);
        rows += r;
    }
    const std::string content = "q\n100 0 0 50 0 0 cm\n/Im1 Do\nQ";
    ExpectedFile f;
    // These two lines take 9 + 14 = 23 bytes, so the 16 bytes of binary fields start at byte 23
    // and their closing line end is byte 39.
    f.bytes = "%PDF-1.2\n%dhi9hklfrp25\n";
    f.bytes += std::string(16, '\0') + "\n"; // fields filled below
    f.object(1, "1 0 obj\n<<\n/Producer ()\n>>\nendobj\n");
    f.object(2, "2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n>>\nendobj\n");
    f.object(4, "4 0 obj\n<<\n/Type /Page\n/MediaBox [ 0 0 100 50 ]\n/Parent 3 0 R\n/Resources "
                "<<\n/XObject <<\n/Im1 7 0 R\n>>\n/ProcSet [ /PDF /ImageI ]\n>>\n/Contents 5 0 "
                "R\n>>\nendobj\n");
    f.object(5, "5 0 obj\n<<\n/Length 6 0 R\n>>\nstream\n" + content + "\nendstream\nendobj\n");
    // The length counts the 29 bytes of the content stream alone, without the line end before
    // "endstream".
    f.object(6, "6 0 obj\n" + std::to_string(content.size()) + "\nendobj\n");
    // The explicit count of 6 keeps the leading zero bytes, at which a plain C string would end.
    f.object(9, std::string("9 0 obj\n<<\n/Length 10 0 R\n\n>>\nstream\n") +
                    std::string("\0\0\0\xff\xff\xff", 6) + "\nendstream\nendobj\n");
    f.object(10, "10 0 obj\n6\nendobj\n");
    f.object(7, "7 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Name /Im1\n/Width 100\n/Height "
                "50\n/BitsPerComponent 1\n/Length 8 0 R\n/ColorSpace [/DeviceGray]\n   "
                ">>\nstream\n" +
                    rows + "\rendstream\nendobj\n");
    // 50 rows of 13 bytes make 650.
    f.object(8, "8 0 obj\n650\nendobj\n");
    f.object(3, "3 0 obj\n<<\n/Type /Pages\n/Count 1\n/Kids [4 0 R ]\n>>\nendobj\n");
    // Taken before the table is appended, because startxref must point at the "x" of "xref".
    const size_t xref = f.bytes.size();
    f.bytes += "xref\n0 11\n0000000000 65535 f \n";
    for (int n = 1; n <= 10; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", f.offsets[n]);
        // Readers reach entry n by multiplying, so an entry must be exactly 20 bytes: ten digits,
        // a space, five digits, a space, the letter, a space and the line end.
        EXPECT_EQ(std::string(line).size(), 20u);
        f.bytes += line;
    }
    f.bytes += "trailer\n<<\n/Size 11\n/Root 2 0 R\n/Info 1 0 R\n>>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
    // Filled in last, since the final field is the length of the finished file. Sixteen bytes
    // replace sixteen, so neither the recorded offsets nor that length shift. The first field is
    // the offset of the page tree, object 3, and the third equals /Size.
    f.bytes.replace(23, 16,
                    u32(static_cast<uint32_t>(f.offsets[3])) + u32(4) + u32(11) +
                        u32(static_cast<uint32_t>(f.bytes.size())));
    EXPECT_EQ(readTextFile(path), f.bytes);
}

// The standard security handler's O and U, computed here from Nettle's
// primitives by algorithms 3.2 to 3.5 of the PDF Reference.
struct PublishedEntries {
    // Raw bytes, 32 in each, before any escaping.
    std::string o, u;
};

std::string md5Of(const std::string& data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    uint8_t d[16];
    md5_digest(&ctx, 16, d);
    return std::string(reinterpret_cast<char*>(d), 16);
}

// Takes the data by value and encrypts that copy in place, so the caller's string is unchanged.
std::string rc4(const std::string& key, std::string data) {
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    arcfour_crypt(&ctx, data.size(), reinterpret_cast<uint8_t*>(data.data()),
                  reinterpret_cast<const uint8_t*>(data.data()));
    return data;
}

// XORs every key byte with the same round number, giving the key for one of the 19 extra RC4
// passes of revision 3.
std::string xorKey(const std::string& key, int i) {
    std::string k = key;
    for (char& c : k) {
        c = static_cast<char>(c ^ i);
    }
    return k;
}

// With r3 false this is revision 2: a 5-byte key and a single RC4 pass. With r3 true the key has
// 16 bytes, the digests are hashed 50 more times and RC4 runs 20 times. The order is fixed: O goes
// into the hash that gives the file key, and that key encrypts U.
PublishedEntries publishedEntries(const std::string& user, const std::string& owner, int32_t p,
                                  const std::string& id, bool r3) {
    // The length is given because the padding contains zero bytes.
    const std::string pad("\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
                          "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
                          32);
    // Appends the padding and cuts at 32 bytes: "user" keeps its 4 bytes and takes the first 28 of
    // the padding, and an empty password becomes the padding itself.
    auto padded = [&](const std::string& pw) { return (pw + pad).substr(0, 32); };
    const size_t n = r3 ? 16 : 5;
    // Without an owner password the user password takes its place, which the "only-user" case
    // exercises.
    std::string d = md5Of(padded(owner.empty() ? user : owner));
    for (int i = 0; r3 && i < 50; ++i) {
        d = md5Of(d);
    }
    const std::string ownerKey = d.substr(0, n);
    std::string o = rc4(ownerKey, padded(user));
    for (int i = 1; r3 && i <= 19; ++i) {
        o = rc4(xorKey(ownerKey, i), o);
    }
    // The permissions enter as four bytes, low byte first: -3904 is 0xfffff0c0 and is hashed as c0
    // f0 ff ff.
    std::string k = md5Of(padded(user) + o + u32(static_cast<uint32_t>(p)) + id);
    for (int i = 0; r3 && i < 50; ++i) {
        k = md5Of(k.substr(0, n));
    }
    k = k.substr(0, n);
    std::string u;
    if (r3) {
        u = rc4(k, md5Of(pad + id));
        for (int i = 1; i <= 19; ++i) {
            u = rc4(xorKey(k, i), u);
        }
        // The revision 3 computation yields only 16 bytes; zeros fill the entry up to 32.
        u += std::string(16, '\0');
    } else {
        u = rc4(k, pad);
    }
    return {o, u};
}

// A carriage return becomes a backslash and the letter r, because a reader takes a bare one inside
// a literal string for a line feed. Line feeds and zero bytes stay as they are.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The file identifier is set before setupEncryption because the key depends on it. The checks are
// EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
std::string dictionaryWritten(const char* user, const char* owner, bool use128, int32_t p,
                              const Digest16& id) {
    ScratchFolder folder;
    const std::string path = folder.file("dict");
    SaveContext context(nullptr);
    context.file = KernelFile(kernelFileOpen(path.c_str(), 0x102, 0x80));
    context.encryption.fileId = id;
    EXPECT_EQ(setupEncryption(context, std::string_view(user), std::string_view(owner),
                              use128 ? 1 : 0, p),
              kResultOk);
    EXPECT_EQ(writeEncryptDictionary(context, 4), kResultOk);
    context.file.close();
    return readTextFile(path);
}

TEST(Encryption, DictionaryMatchesThePublishedAlgorithm) {
    Digest16 id{};
    for (int i = 0; i < 16; ++i) {
        // Gives a0, a7, ae and so on; the cast wraps at i = 14, where 258 becomes 2.
        id[i] = static_cast<uint8_t>(0xa0 + i * 7);
    }
    const std::string idText(reinterpret_cast<const char*>(id.data()), 16);
    // Find passwords whose O or U needs escapes (a deterministic search).
    std::string needsEscapes;
    for (int i = 0; needsEscapes.empty() && i < 2000; ++i) {
        const std::string user = "u" + std::to_string(i);
        const PublishedEntries e = publishedEntries(user, "owner", -3904, idText, false);
        if (escaped(e.o).size() > 32 || escaped(e.u).size() > 32) {
            needsEscapes = user;
        }
    }
    ASSERT_FALSE(needsEscapes.empty());
    struct Case {
        std::string user, owner;
        bool use128;
        int32_t p;
    };
    const Case cases[] = {{"user", "owner", false, -3904},
                          {"user", "owner", true, -3904},
                          {"", "owner", true, -44},
                          {"only-user", "", false, -4},
                          {needsEscapes, "owner", false, -3904}};
    for (const Case& c : cases) {
        const PublishedEntries e = publishedEntries(c.user, c.owner, c.p, idText, c.use128);
        const std::string expected =
            "4 0 obj\n<<\n/Filter /Standard\n/R " + std::string(c.use128 ? "3" : "2") + "\n/O (" +
            escaped(e.o) + ")\n/U (" + escaped(e.u) + ")\n/P " + std::to_string(c.p) + " /V " +
            (c.use128 ? "2" : "1") + " /Length " + (c.use128 ? "128" : "40") + "\n>>\nendobj\n";
        EXPECT_EQ(dictionaryWritten(c.user.c_str(), c.owner.c_str(), c.use128, c.p, id), expected)
            << c.user << "/" << c.owner;
    }
}

// Four of the 32 bytes gain a backslash, hence 36. The first seven bytes come out as 11
// characters, counted explicitly because one of them is zero.
TEST(Encryption, EscapesOnlyParenthesesBackslashAndCarriageReturn) {
    Entry32 bytes{};
    const uint8_t special[] = {'(', ')', '\\', '\r', '\n', 0, 'a'};
    for (size_t i = 0; i < sizeof special; ++i) {
        bytes[i] = special[i];
    }
    const std::string out = escapeLiteralString(bytes);
    EXPECT_EQ(out.size(), 36u);
    EXPECT_EQ(out.substr(0, 11), std::string("\\(\\)\\\\\\r\n\0a", 11));
}

// The first pass uses 40-bit keys and the second 128-bit keys, which raises the header to version
// 1.4. The encryption dictionary takes object number 4, so the header fields at bytes 27 and 31
// are one higher than in a plain file: 5 and 12.
TEST(NewFile, EncryptedFilesCarryAUniqueIdentifierAndTheirObjectNumbers) {
    ScratchFolder folder;
    std::string ids[2];
    for (int i = 0; i < 2; ++i) {
        const std::string path = folder.file("e" + std::to_string(i) + ".pdf");
        SaveSetup setup(path, 100, 50, 1, 1, 146, 1);
        setup.setPasswords("user", "owner", i == 1);
        ASSERT_EQ(setup.save(), kResultOk);
        const std::string text = readTextFile(path);
        EXPECT_EQ(text.substr(0, 9), i == 1 ? "%PDF-1.4\n" : "%PDF-1.2\n");
        EXPECT_EQ(getU32(reinterpret_cast<const uint8_t*>(text.data()) + 27), 5u);
        EXPECT_EQ(getU32(reinterpret_cast<const uint8_t*>(text.data()) + 31), 12u);
        EXPECT_NE(text.find("xref\n0 12\n"), std::string::npos);
        EXPECT_NE(text.find("/Size 12\n/Root 2 0 R\n/Info 1 0 R\n/Encrypt 4 0 R\n/ID[<"),
                  std::string::npos);
        const size_t at = text.find("/ID[<");
        ASSERT_NE(at, std::string::npos);
        // "/ID[<" has 5 characters and the identifier 32 hex digits, so the second, all-zero
        // identifier begins after 37.
        ids[i] = text.substr(at + 5, 32);
        EXPECT_EQ(text.substr(at + 37, 37), "><00000000000000000000000000000000>]\n");
        // The page reader finds the count 31 bytes into the page tree, then
        // one line end and "/Kids [".
        const size_t pages = text.find("\n3 0 obj\n") + 1;
        EXPECT_EQ(text.substr(pages + 31, 9), "1\n/Kids [");
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], "0a5e3c9f82b1d4e07f6c29a8e53b1d0f");
}

} // namespace
