// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfcrypt/reading_authentication.h"

#include "pdfcrypt/aes256_handler.h"
#include "pdfcrypt/security_handler.h"

#include <algorithm>
#include <span>

namespace {

bool isAes256(const EncryptionEntries& entries) {
    return entries.revision == 5 || entries.revision == 6;
}

// The algorithms that revisions 2 to 4 use: revision 2's, revision 4's
// (revision 3's with the metadata rule), or revision 3's for all others.
int algorithmRevisionOf(int32_t revision) {
    // Revision 4 stays distinct so that computeFileKey can take account of encryptMetadata; a
    // missing /R, held as 0, is computed as 3.
    return revision == 2 || revision == 4 ? revision : 3;
}

// Copies at most 32 bytes and leaves zeros after a shorter input; behind readableEntries the input
// has exactly 32.
Entry32 entry32Of(const std::vector<uint8_t>& bytes) {
    Entry32 entry{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), entry.size()), entry.begin());
    return entry;
}

// Algorithms 3.4 to 3.6: U computed from the padded password matches the
// file's (32 bytes in revision 2, the first 16 otherwise).
bool rc4UserMatches(const EncryptionEntries& entries, std::string_view password) {
    const int revision = algorithmRevisionOf(entries.revision);
    const Entry32 owner = entry32Of(entries.ownerBytes);
    // The identifier goes in at its full length, since its bytes are part of the hashed input.
    const Entry32 computed =
        computeUserEntry(password, owner, entries.permissions, entries.fileIdBytes, revision,
                         readingKeyLength(entries), entries.encryptMetadata);
    const size_t compared = revision == 2 ? 32 : 16;
    return std::equal(computed.begin(), computed.begin() + compared, entries.userBytes.begin());
}

// Algorithm 3.7: the owner password decrypts O into a user password that
// passes.
bool rc4OwnerMatches(const EncryptionEntries& entries, std::string_view password) {
    const int revision = algorithmRevisionOf(entries.revision);
    // A wrong owner password gives meaningless bytes here, which the user check then rejects.
    const Entry32 recovered = recoverUserPassword(password, entry32Of(entries.ownerBytes), revision,
                                                  readingKeyLength(entries));
    return rc4UserMatches(entries,
                          {reinterpret_cast<const char*>(recovered.data()), recovered.size()});
}

// The spans refer to the vectors in entries, so entries must outlive the result.
Aes256Entries aes256EntriesOf(const EncryptionEntries& entries) {
    return {entries.revision, entries.ownerBytes, entries.userBytes, entries.ownerKeyBytes,
            entries.userKeyBytes};
}

} // namespace

int32_t readingKeyLength(const EncryptionEntries& entries) {
    // Only whole bytes from 5 to 16 are accepted: 128 bits give 16 and 56 give 7, while 60 or a
    // missing /Length gives 0, which selects the fallback below.
    const int32_t lengthBytes =
        entries.keyBits >= 40 && entries.keyBits <= 128 && entries.keyBits % 8 == 0
            ? entries.keyBits / 8
            : 0;
    switch (entries.revision) {
    case 2:
        return 5;
    case 3:
        return lengthBytes != 0 ? lengthBytes : 5; // /Length defaults to 40 bits
    case 4:
        // The crypt filter's key length takes precedence over /Length.
        if (entries.filterKeyBytes != 0) {
            return entries.filterKeyBytes;
        }
        return lengthBytes != 0 ? lengthBytes : 16;
    default:
        return 16;
    }
}

bool readableEntries(const EncryptionEntries& entries) {
    if (!entries.permissionsRead) {
        return false;
    }
    // The AES-256 hashes do not use the file identifier, so a missing /ID is no obstacle for these
    // revisions.
    if (isAes256(entries)) {
        return aes256EntriesUsable(aes256EntriesOf(entries));
    }
    // Exactly 32 bytes are required, which keeps the comparison in rc4UserMatches within
    // userBytes.
    return entries.ownerBytes.size() == 32 && entries.userBytes.size() == 32 && entries.hasFileId;
}

PasswordRole authenticateForReading(const EncryptionEntries& entries, std::string_view password) {
    if (!readableEntries(entries)) {
        return PasswordRole::Refused;
    }
    if (isAes256(entries)) {
        const Aes256Entries aes = aes256EntriesOf(entries);
        // The AES functions need somewhere to put the key; it is dropped on return.
        Key32 fileKey{};
        if (authenticateAes256User(aes, password, &fileKey)) {
            return PasswordRole::User;
        }
        return authenticateAes256Owner(aes, password, &fileKey) ? PasswordRole::Owner
                                                                : PasswordRole::Refused;
    }
    if (rc4UserMatches(entries, password)) {
        return PasswordRole::User;
    }
    return rc4OwnerMatches(entries, password) ? PasswordRole::Owner : PasswordRole::Refused;
}
