// SPDX-License-Identifier: AGPL-3.0-or-later
// The PDF standard security handler's key algorithms (revision 2, 40-bit,
// and revisions 3 and 4, 40- to 128-bit), as pure functions over byte
// arrays. The writer derives a new file's entries with them; document
// opening checks passwords against a file's own entries with them. The
// first /ID element is taken at whatever length the file gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using Digest16 = std::array<uint8_t, 16>;
using Entry32 = std::array<uint8_t, 32>;

// The 32-byte password padding string of the standard security handler.
extern const Entry32 kPasswordPadding;

// The first 32 bytes of the password, or the password followed by the
// first 32 - length bytes of the padding string.
Entry32 padPassword(std::string_view password);

// Key of the file (algorithm 3.2 of the PDF Reference): MD5 over the padded
// user password, O, the permissions (4 bytes, least significant first) and
// the first identifier element; revision 4 adds four 0xFF bytes when the
// metadata is left unencrypted; revision 3 and later add 50 MD5 rounds.
// The first keyLength (5 to 16) bytes are used.
Digest16 computeFileKey(std::string_view userPassword, const Entry32& ownerEntry,
                        int32_t permissions, std::span<const uint8_t> fileId, int revision,
                        int keyLength, bool encryptMetadata = true);

// O (algorithm 3.3): the padded user password encrypted with a key made from
// the owner password (or the user password when the owner one is empty).
Entry32 computeOwnerEntry(std::string_view ownerPassword, std::string_view userPassword,
                          int revision, int keyLength);

// U (algorithms 3.4 and 3.5), with the file key of computeFileKey.
Entry32 computeUserEntry(std::string_view userPassword, const Entry32& ownerEntry,
                         int32_t permissions, std::span<const uint8_t> fileId, int revision,
                         int keyLength, bool encryptMetadata = true);

// The padded user password hidden in O, recovered with the owner password
// (the decryption half of algorithm 3.7).
Entry32 recoverUserPassword(std::string_view ownerPassword, const Entry32& ownerEntry, int revision,
                            int keyLength);

// The RC4 key of one object (algorithm 3.1): MD5 over the first keyLength
// bytes of the file key, three bytes of the object number and two of the
// generation; keyLength + 5 bytes of the digest, at most 16. Gives the
// key's length in keyOut.
size_t objectKey(const Digest16& fileKey, int keyLength, int32_t objectNumber, int32_t generation,
                 Digest16& keyOut);

// RC4-encrypts (or decrypts) data in place with a fresh keystream.
void rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
