// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfcrypt/aes256_handler.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view limited(std::string_view password) {
    return password.substr(0, std::min(password.size(), kAes256PasswordLimit));
}

// The contexts of the SHA-2 functions: SHA-384 runs on SHA-512's.
union Sha2Context {
    sha256_ctx sha256;
    sha512_ctx sha512;
};

// The digest by one of Nettle's SHA-2 descriptions (nettle_sha256,
// nettle_sha384, nettle_sha512) of the concatenated parts into out (which
// must hold hash.digest_size bytes); empty parts are skipped, so no null
// pointer reaches Nettle.
size_t sha2(const nettle_hash& hash, std::initializer_list<std::span<const uint8_t>> parts,
            uint8_t* out) {
    Sha2Context context{};
    hash.init(&context);
    for (const std::span<const uint8_t>& part : parts) {
        if (!part.empty()) {
            hash.update(&context, part.size(), part.data());
        }
    }
    hash.digest(&context, hash.digest_size, out);
    return hash.digest_size;
}

Key32 firstBytes(const uint8_t* digest) {
    Key32 key{};
    std::memcpy(key.data(), digest, key.size());
    return key;
}

// AES-256 in CBC mode with a zero vector and no padding: the unwrapping of
// UE and OE.
Key32 unwrapFileKey(const Key32& key, std::span<const uint8_t> wrapped) {
    aes256_ctx context{};
    aes256_set_decrypt_key(&context, key.data());
    uint8_t vector[AES_BLOCK_SIZE] = {};
    Key32 fileKey{};
    cbc_decrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), AES_BLOCK_SIZE,
                vector, fileKey.size(), fileKey.data(), wrapped.data());
    return fileKey;
}

Key32 hashFor(int32_t revision, std::string_view password, std::span<const uint8_t> salt,
              std::span<const uint8_t> userData) {
    return revision == 5 ? revision5Hash(password, salt, userData)
                         : revision6Hash(password, salt, userData);
}

bool equalHash(const Key32& computed, std::span<const uint8_t> entry) {
    return std::equal(computed.begin(), computed.end(), entry.begin());
}

} // namespace

Key32 revision5Hash(std::string_view password, std::span<const uint8_t> salt,
                    std::span<const uint8_t> userData) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha2(nettle_sha256, {bytesOf(limited(password)), salt, userData}, digest);
    return firstBytes(digest);
}

Key32 revision6Hash(std::string_view password, std::span<const uint8_t> salt,
                    std::span<const uint8_t> userData) {
    const std::span<const uint8_t> secret = bytesOf(limited(password));
    uint8_t hash[SHA512_DIGEST_SIZE];
    size_t hashSize = sha2(nettle_sha256, {secret, salt, userData}, hash);

    std::vector<uint8_t> repeated;
    std::vector<uint8_t> encrypted;
    for (int round = 0;; ++round) {
        // K1: 64 copies of password, hash and user data.
        const size_t unit = secret.size() + hashSize + userData.size();
        repeated.resize(unit * 64);
        for (size_t copy = 0; copy < 64; ++copy) {
            uint8_t* at = repeated.data() + copy * unit;
            std::copy(secret.begin(), secret.end(), at);
            std::memcpy(at + secret.size(), hash, hashSize);
            std::copy(userData.begin(), userData.end(), at + secret.size() + hashSize);
        }
        // E: K1 encrypted with AES-128-CBC, key the hash's first 16 bytes,
        // vector its next 16 (the length is a multiple of 64, so of 16).
        aes128_ctx context{};
        aes128_set_encrypt_key(&context, hash);
        uint8_t vector[AES_BLOCK_SIZE];
        std::memcpy(vector, hash + 16, AES_BLOCK_SIZE);
        encrypted.resize(repeated.size());
        cbc_encrypt(&context, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), AES_BLOCK_SIZE,
                    vector, repeated.size(), encrypted.data(), repeated.data());
        // The first 16 bytes of E as a number, modulo 3, choose the hash;
        // 256 is 1 modulo 3, so the sum of the bytes serves.
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) {
            sum += encrypted[i];
        }
        const std::span<const uint8_t> input(encrypted);
        switch (sum % 3) {
        case 0:
            hashSize = sha2(nettle_sha256, {input}, hash);
            break;
        case 1:
            hashSize = sha2(nettle_sha384, {input}, hash);
            break;
        default:
            hashSize = sha2(nettle_sha512, {input}, hash);
            break;
        }
        // At least 64 rounds; then until E's last byte is no more than
        // the round count less 32.
        const int done = round + 1;
        if (done >= 64 && encrypted.back() <= done - 32) {
            break;
        }
    }
    return firstBytes(hash);
}

bool aes256EntriesUsable(const Aes256Entries& entries) {
    return (entries.revision == 5 || entries.revision == 6) &&
           entries.ownerEntry.size() >= kAes256EntryBytes &&
           entries.userEntry.size() >= kAes256EntryBytes &&
           entries.ownerKeyEntry.size() == Key32().size() &&
           entries.userKeyEntry.size() == Key32().size();
}

bool authenticateAes256User(const Aes256Entries& entries, std::string_view password,
                            Key32* fileKey) {
    if (!aes256EntriesUsable(entries)) {
        return false;
    }
    const std::span<const uint8_t> user = entries.userEntry;
    const Key32 check =
        hashFor(entries.revision, password, user.subspan(kAes256HashBytes, kAes256SaltBytes), {});
    if (!equalHash(check, user.first(kAes256HashBytes))) {
        return false;
    }
    const Key32 key =
        hashFor(entries.revision, password,
                user.subspan(kAes256HashBytes + kAes256SaltBytes, kAes256SaltBytes), {});
    *fileKey = unwrapFileKey(key, entries.userKeyEntry);
    return true;
}

bool authenticateAes256Owner(const Aes256Entries& entries, std::string_view password,
                             Key32* fileKey) {
    if (!aes256EntriesUsable(entries)) {
        return false;
    }
    const std::span<const uint8_t> owner = entries.ownerEntry;
    const std::span<const uint8_t> user = entries.userEntry.first(kAes256EntryBytes);
    const Key32 check = hashFor(entries.revision, password,
                                owner.subspan(kAes256HashBytes, kAes256SaltBytes), user);
    if (!equalHash(check, owner.first(kAes256HashBytes))) {
        return false;
    }
    const Key32 key =
        hashFor(entries.revision, password,
                owner.subspan(kAes256HashBytes + kAes256SaltBytes, kAes256SaltBytes), user);
    *fileKey = unwrapFileKey(key, entries.ownerKeyEntry);
    return true;
}
