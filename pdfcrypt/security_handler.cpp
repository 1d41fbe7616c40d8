// SPDX-License-Identifier: AGPL-3.0-or-later
// The standard security handler's algorithms, numbered as in the PDF
// Reference (third edition and later). MD5 and RC4 come from Nettle.
#include "pdfcrypt/security_handler.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cstring>
#include <span>

// Fills up passwords shorter than 32 bytes, and is also the known text from which U is computed.
const Entry32 kPasswordPadding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// A running MD5 whose add calls can be chained, so that an input in several parts is hashed as if
// joined, without a buffer for the whole.
class Md5 {
  public:
    Md5() { md5_init(&context_); }
    Md5& add(const uint8_t* data, size_t length) {
        if (length > 0) { // an empty identifier may have no data pointer
            md5_update(&context_, length, data);
        }
        return *this;
    }
    Md5& add(std::span<const uint8_t> data) { return add(data.data(), data.size()); }
    Digest16 digest() {
        Digest16 out{};
        // Nettle also resets the context here, so anything added afterwards would begin a new
        // hash.
        md5_digest(&context_, out.size(), out.data());
        return out;
    }

  private:
    md5_ctx context_{};
};

// Hashes the first length bytes of the digest again in each round. With a length of 5 only bytes 0
// to 4 go into the next round, though each round yields all 16.
Digest16 md5Rounds(Digest16 digest, int rounds, size_t length) {
    for (int i = 0; i < rounds; ++i) {
        digest = Md5().add(digest.data(), length).digest();
    }
    return digest;
}

// The 19 extra RC4 passes of revision 3, with the key's bytes XORed with
// the pass number; upwards to encrypt, downwards to decrypt.
void rc4Passes(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length, bool decrypt) {
    // Large enough because the callers pass a length that clampKeyLength has limited to 16.
    uint8_t passKey[16];
    for (int step = 1; step <= 19; ++step) {
        // Decrypting turns steps 1 to 19 into pass numbers 19 to 1. The pass with the unchanged
        // key is not made here: callers run it before these when encrypting and after them when
        // decrypting.
        const int i = decrypt ? 20 - step : step;
        for (size_t k = 0; k < keyLength; ++k) {
            passKey[k] = static_cast<uint8_t>(key[k] ^ i);
        }
        rc4Apply(passKey, keyLength, data, length);
    }
}

// Algorithm 3.3 steps 1 to 4: the RC4 key derived from the owner password;
// the 50 rounds of revision 3 and later hash the key's length of the digest,
// as in the file key.
Digest16 ownerKey(std::string_view ownerPassword, std::string_view userPassword, int revision,
                  size_t keyLength) {
    // Without an owner password the user password takes its place. recoverUserPassword has none to
    // offer and passes an empty view, so there an empty owner password becomes the padding string.
    const Entry32 padded = padPassword(ownerPassword.empty() ? userPassword : ownerPassword);
    Digest16 digest = Md5().add(padded).digest();
    if (revision >= 3) {
        digest = md5Rounds(digest, 50, keyLength);
    }
    return digest;
}

// Keeps key lengths within the 16 bytes of a digest and of passKey: 0 becomes 5 and 32 becomes 16.
size_t clampKeyLength(int keyLength) {
    return static_cast<size_t>(std::clamp(keyLength, 5, 16));
}

} // namespace

// Works in place, and the same call encrypts and decrypts, as RC4 XORs the data with a key stream.
// The context is new for each call, so the stream starts over each time.
void rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    arcfour_ctx context{};
    arcfour_set_key(&context, keyLength, key);
    arcfour_crypt(&context, length, data, data);
}

Entry32 padPassword(std::string_view password) {
    Entry32 out{};
    // Bytes after the 32nd are ignored. A password of 3 bytes is followed by the first 29 of the
    // padding; one of 32 gets none.
    const size_t n = std::min<size_t>(password.size(), 32);
    if (n > 0) { // an empty view may carry a null pointer
        std::memcpy(out.data(), password.data(), n);
    }
    std::memcpy(out.data() + n, kPasswordPadding.data(), 32 - n);
    return out;
}

// Algorithm 3.2.
Digest16 computeFileKey(std::string_view userPassword, const Entry32& ownerEntry,
                        int32_t permissions, std::span<const uint8_t> fileId, int revision,
                        int keyLength, bool encryptMetadata) {
    const size_t n = clampKeyLength(keyLength);
    // The permissions are hashed as four bytes, lowest first, on any platform: -4 gives FC FF FF
    // FF. The unsigned type keeps the shifts free of sign extension.
    const auto p = static_cast<uint32_t>(permissions);
    const uint8_t permissionBytes[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8),
                                        static_cast<uint8_t>(p >> 16),
                                        static_cast<uint8_t>(p >> 24)};
    Md5 hash;
    // The order of the parts is fixed by the algorithm; another order would give a key that does
    // not open the file.
    hash.add(padPassword(userPassword)).add(ownerEntry).add(permissionBytes, 4).add(fileId);
    if (revision >= 4 && !encryptMetadata) {
        const uint8_t unencryptedMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        hash.add(unencryptedMetadata, 4);
    }
    Digest16 digest = hash.digest();
    if (revision >= 3) {
        digest = md5Rounds(digest, 50, n);
    }
    // Bytes past the key length stay zero, so a 5-byte key leaves 11 zeros that callers must not
    // count as key.
    Digest16 key{};
    std::memcpy(key.data(), digest.data(), n);
    return key;
}

// Algorithm 3.3.
Entry32 computeOwnerEntry(std::string_view ownerPassword, std::string_view userPassword,
                          int revision, int keyLength) {
    const size_t n = clampKeyLength(keyLength);
    const Digest16 key = ownerKey(ownerPassword, userPassword, revision, n);
    // What gets encrypted is the padded user password, which is why recoverUserPassword can get it
    // back with the owner password alone.
    Entry32 entry = padPassword(userPassword);
    rc4Apply(key.data(), n, entry.data(), entry.size());
    if (revision >= 3) {
        rc4Passes(key.data(), n, entry.data(), entry.size(), false);
    }
    return entry;
}

// Algorithms 3.4 (revision 2) and 3.5 (revision 3).
Entry32 computeUserEntry(std::string_view userPassword, const Entry32& ownerEntry,
                         int32_t permissions, std::span<const uint8_t> fileId, int revision,
                         int keyLength, bool encryptMetadata) {
    const size_t n = clampKeyLength(keyLength);
    // The unclamped length may be passed on, since computeFileKey clamps it in the same way to the
    // same n.
    const Digest16 key = computeFileKey(userPassword, ownerEntry, permissions, fileId, revision,
                                        keyLength, encryptMetadata);
    Entry32 entry{};
    if (revision < 3) {
        entry = kPasswordPadding;
        rc4Apply(key.data(), n, entry.data(), entry.size());
        return entry;
    }
    // From revision 3 on the identifier enters twice, through the file key and through this
    // digest, which is then encrypted 20 times in all.
    Digest16 digest = Md5().add(kPasswordPadding).add(fileId).digest();
    rc4Apply(key.data(), n, digest.data(), digest.size());
    rc4Passes(key.data(), n, digest.data(), digest.size(), false);
    // Only 16 bytes are filled and the upper half stays zero, so a comparison with a file's U must
    // stop after 16.
    std::memcpy(entry.data(), digest.data(), digest.size());
    return entry;
}

// Algorithm 3.7, the decryption of O with the owner password's key.
Entry32 recoverUserPassword(std::string_view ownerPassword, const Entry32& ownerEntry, int revision,
                            int keyLength) {
    const size_t n = clampKeyLength(keyLength);
    const Digest16 key = ownerKey(ownerPassword, {}, revision, n);
    Entry32 padded = ownerEntry;
    // Undoes computeOwnerEntry from its last pass back to its first. There is no sign of failure:
    // a wrong password gives 32 other bytes, and the caller has to test them against U.
    if (revision >= 3) {
        rc4Passes(key.data(), n, padded.data(), padded.size(), true);
    }
    rc4Apply(key.data(), n, padded.data(), padded.size());
    return padded;
}

// Algorithm 3.1.
size_t objectKey(const Digest16& fileKey, int keyLength, int32_t objectNumber, int32_t generation,
                 Digest16& keyOut) {
    const size_t n = clampKeyLength(keyLength);
    const auto object = static_cast<uint32_t>(objectNumber);
    const auto gen = static_cast<uint32_t>(generation);
    // Takes the low three bytes of the object number and the low two of the generation, lowest
    // first: object 258, generation 0 gives 02 01 00 00 00.
    const uint8_t suffix[5] = {static_cast<uint8_t>(object), static_cast<uint8_t>(object >> 8),
                               static_cast<uint8_t>(object >> 16), static_cast<uint8_t>(gen),
                               static_cast<uint8_t>(gen >> 8)};
    keyOut = Md5().add(fileKey.data(), n).add(suffix, 5).digest();
    // keyOut receives a full digest, but only the returned count of bytes is the key: 10 for a
    // 5-byte file key, and 16 from 11 bytes upwards.
    return std::min<size_t>(n + 5, 16);
}
