// SPDX-License-Identifier: AGPL-3.0-or-later
// The AES-256 revisions against entries that qpdf wrote (user password
// "usr", owner password "owner") and the file keys it reports for them: the
// hashes (SHA-256 for revision 5, algorithm 2.B for revision 6) and the
// unwrapping of UE and OE must give its key.
#include "pdfcrypt/aes256_handler.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::hexBytes;

struct Vector {
    int32_t revision;
    const char* owner;
    const char* ownerKey;
    const char* user;
    const char* userKey;
    const char* fileKey;
};

const Vector kVectors[] = {
    {6,
     "29c7caa390c95c12f2be50ac4de42d71469d6b5722372394c700e3efdacf618823c6c071116e010b94546fcef9448"
     "a"
     "a1",
     "182624c4ab0763496dcd899349b641960eb823d4ccf11cfbeda6e4510ac3c947",
     "d4661e05ca80100d16d689201af4945f4cd9beb01e6b61845208c65795084ce0fc72866a04ec16683edd88e0a9657"
     "c"
     "2e",
     "67ae9723c6cd25a652eb39e1fa0a7cc320f5e9ac0c00ea0880d2ecf3fac524ab",
     "d47967c008bded026f72034b01aafaadc4d5081fccf455d5457e05184e69c3b2"},
    {5,
     "1280118ef0ff8a339aced0644daa5a696e75a7802496910e6ca6763a7736f1dc568f431a3439227d67512539d771a"
     "8"
     "eb",
     "16cfe210c7fe64aa89caf2b362a9f81c40c543ad2d7bd6a360347c5b9a6015d2",
     "aebb0d56071c545156eb5b9f23fbf82bc35ba6f6de4c5fed3e6006ec305690e1d796f1719bbc7968f5d04f909338b"
     "4"
     "60",
     "8566f1a5d94e3a171ae76abc3adc619895db8c34d59479aef5c6f8094907b39e",
     "5b149095bb69688645f4150f2f3c972178dc606d00bcc01c21d575202b6ac2c1"},
};

TEST(Aes256Handler, PasswordsGiveTheWritersFileKey) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.revision);
        const std::vector<uint8_t> owner = hexBytes(v.owner), ownerKey = hexBytes(v.ownerKey),
                                   user = hexBytes(v.user), userKey = hexBytes(v.userKey),
                                   expected = hexBytes(v.fileKey);
        const Aes256Entries entries{v.revision, owner, user, ownerKey, userKey};
        ASSERT_TRUE(aes256EntriesUsable(entries));
        Key32 key{};
        ASSERT_TRUE(authenticateAes256User(entries, "usr", &key));
        EXPECT_TRUE(std::equal(key.begin(), key.end(), expected.begin()));
        key = {};
        ASSERT_TRUE(authenticateAes256Owner(entries, "owner", &key));
        EXPECT_TRUE(std::equal(key.begin(), key.end(), expected.begin()));

        // Each password passes in its own role only.
        EXPECT_FALSE(authenticateAes256User(entries, "owner", &key));
        EXPECT_FALSE(authenticateAes256Owner(entries, "usr", &key));
        EXPECT_FALSE(authenticateAes256User(entries, "", &key));
        EXPECT_FALSE(authenticateAes256User(entries, "usr\x01", &key));

        // Writers that pad U and O to 127 bytes: the first 48 count.
        std::vector<uint8_t> longOwner = owner, longUser = user;
        longOwner.resize(127, 0);
        longUser.resize(127, 0);
        const Aes256Entries padded{v.revision, longOwner, longUser, ownerKey, userKey};
        EXPECT_TRUE(authenticateAes256User(padded, "usr", &key));
        EXPECT_TRUE(authenticateAes256Owner(padded, "owner", &key));

        // The revision picks the hash: the other one never matches.
        const Aes256Entries otherRevision{v.revision == 6 ? 5 : 6, owner, user, ownerKey, userKey};
        EXPECT_FALSE(authenticateAes256User(otherRevision, "usr", &key));
    }
}

TEST(Aes256Handler, ShortEntriesAreNotUsable) {
    const std::vector<uint8_t> entry48(48), entry47(47), key32(32), key31(31);
    EXPECT_TRUE(aes256EntriesUsable({6, entry48, entry48, key32, key32}));
    EXPECT_FALSE(aes256EntriesUsable({6, entry47, entry48, key32, key32}));
    EXPECT_FALSE(aes256EntriesUsable({6, entry48, entry47, key32, key32}));
    EXPECT_FALSE(aes256EntriesUsable({6, entry48, entry48, key31, key32}));
    EXPECT_FALSE(aes256EntriesUsable({6, entry48, entry48, key32, key31}));
    EXPECT_FALSE(aes256EntriesUsable({4, entry48, entry48, key32, key32}));
    Key32 key{};
    EXPECT_FALSE(authenticateAes256User({6, entry47, entry48, key32, key32}, "", &key));
}

// Passwords are cut to 127 bytes before they are hashed.
TEST(Aes256Handler, PasswordsAreCutTo127Bytes) {
    const std::vector<uint8_t> salt(8, 0x5a);
    const std::string long127(127, 'p');
    for (auto hash : {revision5Hash, revision6Hash}) {
        EXPECT_EQ(hash(long127 + "extra", salt, {}), hash(long127, salt, {}));
        EXPECT_NE(hash(long127, salt, {}), hash(long127.substr(1), salt, {}));
    }
}

} // namespace
