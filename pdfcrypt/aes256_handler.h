// SPDX-License-Identifier: AGPL-3.0-or-later
// The standard security handler's AES-256 revisions, 5 (the interim
// extension) and 6 (ISO 32000-2), as pure functions over byte strings. A
// password is checked against the hash stored in U (user) or O (owner), and
// the 32-byte file key is unwrapped from UE or OE with a second hash.
// SHA-2 and AES come from Nettle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using Key32 = std::array<uint8_t, 32>;

// The parts of U and O: a 32-byte hash, an 8-byte validation salt and an
// 8-byte key salt.
inline constexpr size_t kAes256HashBytes = 32;
inline constexpr size_t kAes256SaltBytes = 8;
inline constexpr size_t kAes256EntryBytes = 48;
// Passwords are cut to their first 127 bytes.
inline constexpr size_t kAes256PasswordLimit = 127;

// Revision 5: SHA-256 over the password, the salt and the user data.
Key32 revision5Hash(std::string_view password, std::span<const uint8_t> salt,
                    std::span<const uint8_t> userData);

// Algorithm 2.B of ISO 32000-2, the hash of revision 6: SHA-256 over the
// password, the salt and the user data, then at least 64 rounds that
// AES-128-encrypt 64 copies of password, hash and user data and hash the
// result with SHA-256, -384 or -512 as the first 16 bytes choose.
Key32 revision6Hash(std::string_view password, std::span<const uint8_t> salt,
                    std::span<const uint8_t> userData);

// The entries of an AES-256 /Encrypt dictionary (U and O of at least 48
// bytes, of which the first 48 count; UE and OE of 32 bytes).
struct Aes256Entries {
    int32_t revision = 0; // 5 or 6
    std::span<const uint8_t> ownerEntry;
    std::span<const uint8_t> userEntry;
    std::span<const uint8_t> ownerKeyEntry;
    std::span<const uint8_t> userKeyEntry;
};

// True when the entries have the lengths above and the revision is 5 or 6.
[[nodiscard]] bool aes256EntriesUsable(const Aes256Entries& entries);

// Algorithm 2.A for the user password: true when it matches U; then
// fileKey holds the key unwrapped from UE.
[[nodiscard]] bool authenticateAes256User(const Aes256Entries& entries, std::string_view password,
                                          Key32* fileKey);

// Algorithm 2.A for the owner password (hashed with the 48 bytes of U):
// true when it matches O; then fileKey holds the key unwrapped from OE.
[[nodiscard]] bool authenticateAes256Owner(const Aes256Entries& entries, std::string_view password,
                                           Key32* fileKey);
