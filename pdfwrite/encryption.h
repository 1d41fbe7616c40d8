// SPDX-License-Identifier: AGPL-3.0-or-later
// Encryption of a new file with the standard security handler: the state
// derived from the passwords, the encryption dictionary, and the keys of
// the streams.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Fills the encryption state. With both passwords absent the file is not
// encrypted and nothing else changes. Otherwise the key derives from the
// passwords, the key size, the permissions (as given: the caller has set
// the bits 0xFFFFF0C0) and the first /ID element already in
// context.encryption.fileId. Gives 1.
[[nodiscard]] Result setupEncryption(SaveContext& context,
                                     std::optional<std::string_view> userPassword,
                                     std::optional<std::string_view> ownerPassword,
                                     int32_t use128BitKey, int32_t permissions);

// 16 bytes from the system's random source, for the first /ID element of a
// new file: no two files share their keystreams. Gives 1, or
// kResultNoMemory when no random bytes can be had.
[[nodiscard]] Result makeFileIdentifier(Digest16& identifier);

// The bytes of a PDF literal string (without the parentheses): "(", ")" and
// "\" get a backslash before them, a carriage return becomes "\r", every
// other byte stays as it is.
std::string escapeLiteralString(const Entry32& bytes);

// Object 4 at the current position. Gives 1, kResultWriteFailed,
// kResultNoMemory.
[[nodiscard]] Result writeEncryptDictionary(SaveContext& context, int32_t objectNumber);

// The trailer's identifier line "/ID[<first><000...0>]\n".
[[nodiscard]] Result writeIdentifierLine(SaveContext& context);

// The RC4 key of a stream object (generation 0); gives its length.
size_t streamKey(const SaveContext& context, int32_t objectNumber, Digest16& key);
