// SPDX-License-Identifier: AGPL-3.0-or-later
// The password check for reading a PDF of any writer: the standard security
// handler of revisions 2 to 4 (RC4 or AES-128, with crypt filters) and of
// the AES-256 revisions 5 and 6. Reading asks for one password and accepts
// it in either role, as every reader does: first as the user password, then
// as the owner password. The PDF library that decrypts the file is then
// given the password in the role that passed.
#pragma once

#include "pdfcrypt/file_security.h"

#include <cstdint>
#include <string_view>

enum class PasswordRole {
    Refused, // the password opens the file in neither role
    User,
    Owner,
};

// The file key length in bytes that revisions 2 to 4 use: 5 for revision
// 2; for revision 3 /Length when it is 40 to 128 bits, else its default of
// 40 bits; for revision 4 the crypt filter's key (16 for AES-128), else
// /Length, else 16; 16 for every other revision.
[[nodiscard]] int32_t readingKeyLength(const EncryptionEntries& entries);

// True when the entries the revision needs are present and of their
// lengths: for revisions 5 and 6 U and O of at least 48 bytes, UE and OE
// of 32; for every other revision U and O of 32 bytes and a first /ID
// element (of any length, empty included); /P an integer for all.
[[nodiscard]] bool readableEntries(const EncryptionEntries& entries);

// Whether password (empty = the empty password) opens the file for reading,
// and in which role. Revisions 5 and 6 use their own algorithms; revision 2
// its own; every other revision those of revisions 3 and 4.
[[nodiscard]] PasswordRole authenticateForReading(const EncryptionEntries& entries,
                                                  std::string_view password);
