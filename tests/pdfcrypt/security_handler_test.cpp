// SPDX-License-Identifier: AGPL-3.0-or-later
// The key algorithms checked against files that qpdf encrypts: for its /O,
// /U, /P and /ID our functions must give its entries and its file key.
#include "pdfcrypt/security_handler.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace testsupport;

namespace {

// Returns the first capture group of the first match, so a pattern needs parentheses around the
// value it wants. No match gives an empty string.
std::string jsonField(const std::string& json, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex(pattern))) {
        return {};
    }
    return m[1];
}

// The key size appears twice and the two must agree: bits is qpdf's argument, keyLength the same
// size in bytes, so "40" goes with 5 and "128" with 16.
struct QpdfCase {
    const char* bits;
    int revision;
    int keyLength;
    const char* user;
    const char* owner;
};

class SecurityHandlerAgainstQpdf : public ::testing::TestWithParam<QpdfCase> {};

TEST_P(SecurityHandlerAgainstQpdf, EntriesAndKeyMatch) {
    if (!haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf is not installed";
    }
    const QpdfCase c = GetParam();
    ScratchFolder folder;
    writeFile(folder.file("in.pdf"),
              std::string("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                          "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                          "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\n"
                          "trailer<</Root 1 0 R>>\n%%EOF\n"));
    const std::string out = folder.file("out.pdf");
    // A fixed identifier: a random one may be shown as text rather than hex.
    const int made =
        runCommand("qpdf --allow-weak-crypto --static-id --encrypt '" + std::string(c.user) +
                   "' '" + c.owner + "' " + c.bits + (c.revision == 3 ? " --use-aes=n" : "") +
                   " -- " + folder.file("in.pdf") + " " + out + " 2>/dev/null");
    // The input has no cross-reference table, so qpdf rebuilds one and warns. Its exit status 3
    // means warnings with the output still written, which is good enough here.
    ASSERT_TRUE(made == 0 || made == 3) << made;
    std::string json;
    runCommand("qpdf --json --show-encryption-key --password='" + std::string(c.user) + "' " + out +
                   " 2>/dev/null",
               &json);
    // 64 hex digits are the 32 bytes of the entry. A value of another length does not match, comes
    // back empty and is caught by the size checks below.
    const auto owner = hexBytes(jsonField(json, "\"/O\": \"b:([0-9a-f]{64})\""));
    const auto user = hexBytes(jsonField(json, "\"/U\": \"b:([0-9a-f]{64})\""));
    const auto id = hexBytes(jsonField(json, "\"/ID\": \\[\\s*\"b:([0-9a-f]{32})\""));
    const auto key = hexBytes(jsonField(json, "\"key\": \"([0-9a-f]+)\""));
    const int32_t permissions = std::stoi(jsonField(json, "\"/P\": (-?[0-9]+)"));
    ASSERT_EQ(owner.size(), 32u);
    ASSERT_EQ(user.size(), 32u);
    ASSERT_EQ(id.size(), 16u);
    ASSERT_EQ(key.size(), static_cast<size_t>(c.keyLength));

    // The fixed arrays take the copies without a bounds check of their own. The size assertions
    // above end the test before a longer value could reach them.
    Entry32 ownerEntry{};
    std::copy(owner.begin(), owner.end(), ownerEntry.begin());
    Digest16 fileId{};
    std::copy(id.begin(), id.end(), fileId.begin());

    EXPECT_EQ(computeOwnerEntry(c.owner, c.user, c.revision, c.keyLength), ownerEntry);
    // This takes the /O that qpdf wrote, not the one computed above, so an error in the owner
    // entry does not spread into the user entry or the file key.
    const Entry32 userEntry =
        computeUserEntry(c.user, ownerEntry, permissions, fileId, c.revision, c.keyLength);
    // Revision 3 leaves the last 16 bytes of U arbitrary; only 16 count.
    const size_t significant = c.revision == 3 ? 16 : 32;
    EXPECT_TRUE(std::equal(user.begin(), user.begin() + significant, userEntry.begin()));
    const Digest16 fileKey =
        computeFileKey(c.user, ownerEntry, permissions, fileId, c.revision, c.keyLength);
    // Only the bytes in use are compared: a 40-bit key fills 5 of the 16 bytes in the digest.
    EXPECT_TRUE(std::equal(key.begin(), key.end(), fileKey.begin()));
    // What comes back from /O is the padded form of the user password. The 37-byte password of the
    // last case therefore returns as its first 32 bytes.
    EXPECT_EQ(recoverUserPassword(c.owner, ownerEntry, c.revision, c.keyLength),
              padPassword(c.user));
}

// Both key sizes run with a set and an empty user password. The last case goes over the 32 bytes
// that padding keeps.
INSTANTIATE_TEST_SUITE_P(
    Qpdf, SecurityHandlerAgainstQpdf,
    ::testing::Values(QpdfCase{"40", 2, 5, "user", "owner"}, QpdfCase{"40", 2, 5, "", "owner"},
                      QpdfCase{"128", 3, 16, "user", "owner"},
                      QpdfCase{"128", 3, 16, "", "secret-owner"},
                      QpdfCase{"128", 3, 16, "a-user-password-longer-than-32-bytes!", "o"}));

TEST(SecurityHandler, PaddingRules) {
    EXPECT_EQ(padPassword(""), kPasswordPadding);
    const Entry32 padded = padPassword("abc");
    // "abc" fills places 0 to 2, so the padding starts at place 3 with its own byte 0, and place
    // 31 holds padding byte 28.
    EXPECT_EQ(padded[0], 'a');
    EXPECT_EQ(padded[2], 'c');
    EXPECT_EQ(padded[3], kPasswordPadding[0]);
    EXPECT_EQ(padded[31], kPasswordPadding[28]);
    const std::string long40(40, 'x');
    EXPECT_EQ(padPassword(long40), padPassword(long40.substr(0, 32)));
}

TEST(SecurityHandler, ObjectKeyLengthAndInputs) {
    Digest16 fileKey{};
    for (size_t i = 0; i < fileKey.size(); ++i) {
        fileKey[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    Digest16 a{}, b{}, c{};
    // The length is the file key's plus 5, capped at 16: 5 + 5 gives 10, while 16 + 5 would be 21
    // and gives 16.
    EXPECT_EQ(objectKey(fileKey, 5, 4, 0, a), 10u);
    EXPECT_EQ(objectKey(fileKey, 16, 4, 0, b), 16u);
    EXPECT_NE(a, b);
    // Only the three low bytes of the object number count.
    objectKey(fileKey, 5, 4 + (1 << 24), 0, c);
    // 4 + 2^24 has the low bytes 04 00 00, the same as 4. Both arrays started as zeros, so they
    // can be compared whole.
    EXPECT_EQ(a, c);
}

TEST(SecurityHandler, Rc4IsItsOwnInverse) {
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    auto copy = data;
    rc4Apply(key, 5, copy.data(), copy.size());
    // Without this check, a function that leaves the data alone would pass the round trip. The
    // second call must start again from the key, not go on with the first call's stream.
    EXPECT_NE(copy, data);
    rc4Apply(key, 5, copy.data(), copy.size());
    EXPECT_EQ(copy, data);
}

} // namespace
