// SPDX-License-Identifier: AGPL-3.0-or-later
// The standard security handler's entries of an encrypted PDF and the
// decision whether a password opens it. The entries are read raw, before the
// PDF library opens the document (once a document is open, the library hands
// back /O and /U decrypted like any other string).
#pragma once

#include "pdfcrypt/security_handler.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Why a document is opened: to add a page to it, or only to read it.
inline constexpr int32_t kAccessAddPage = 1;
inline constexpr int32_t kAccessRead = -1;

// Permission bits that the user password needs for adding a page.
inline constexpr int32_t kPermissionModify = 0x8;
inline constexpr int32_t kPermissionAssemble = 0x400;
// The permission value of a file without encryption.
inline constexpr int32_t kPermissionsUnencrypted = 0xFFFC;

// The entries of an /Encrypt dictionary and of the trailer's /ID, as they
// stand in the file. The fixed-size fields serve the add-page check of this
// filter's own files; reading takes every entry at its own length.
struct EncryptionEntries {
    int32_t revision = 0;    // /R; 0 when missing or not an integer
    int32_t permissions = 0; // /P
    Entry32 ownerEntry{};    // /O
    Entry32 userEntry{};     // /U
    Digest16 fileId{};       // first element of /ID
    bool wellFormed = false; // /O and /U of 32 bytes, /P an integer, /ID[0] of 16 bytes

    bool permissionsRead = false;       // /P is an integer
    int32_t keyBits = 0;                // /Length; 0 when missing or not an integer
    int32_t filterKeyBytes = 0;         // key bytes of the crypt filter that /StmF (else
                                        // /StrF) names: 16 for AESV2, its /Length for V2;
                                        // 0 for /Identity, none or another method
    bool encryptMetadata = true;        // /EncryptMetadata (revision 4 and later)
    std::vector<uint8_t> ownerBytes;    // /O, /U, /OE and /UE at their own lengths
    std::vector<uint8_t> userBytes;     // (empty when missing or not strings)
    std::vector<uint8_t> ownerKeyBytes; //
    std::vector<uint8_t> userKeyBytes;  //
    bool hasFileId = false;             // /ID is an array whose first element is a string
    std::vector<uint8_t> fileIdBytes;   // that element, at any length
};

// What an encrypted file needs for its key, filled when a password has
// passed: enough for a later section of the file to be encrypted with the
// file's own key rather than one derived from a save request.
struct FileSecurity {
    int32_t encrypted = 0;          // 1: the file has an /Encrypt dictionary (and it passed)
    int32_t revision = 0;           // /R as the file states it (0 when missing)
    int32_t algorithmRevision = 0;  // 2, or 3 for every other /R
    int32_t keyLength = 0;          // file key bytes: 5 (revision 2) or 16
    int32_t permissions = 0;        // /P, or kPermissionsUnencrypted
    int32_t ownerAuthenticated = 0; // 1 when the owner password passed
    Entry32 ownerEntry{};           // /O
    Entry32 userEntry{};            // /U
    Digest16 fileId{};              // first element of /ID
    Entry32 userPassword{};         // padded user password (given, or recovered from /O)
    Digest16 fileKey{};             // first keyLength bytes are the file key
};

// The security handler's decision (passwords may be empty; an empty
// password is the padding string alone). Fails unless the entries are well
// formed; fails when requiredRevision is above 0 and differs from /R. Tries
// the owner password first, then the user password; with accessPurpose
// kAccessAddPage the user password counts only when the permissions allow
// modifying (revision 2: bit 8; otherwise bit 8 or 0x400). On success gives
// true and fills security.
[[nodiscard]] bool authenticatePasswords(const EncryptionEntries& entries,
                                         std::string_view ownerPassword,
                                         std::string_view userPassword, int32_t accessPurpose,
                                         int32_t requiredRevision, FileSecurity* security);
