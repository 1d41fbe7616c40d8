// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfcrypt/file_security.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Revision 4 is computed as 3 here, so the metadata step of computeFileKey never applies on this
// path.
int algorithmRevisionOf(int32_t revision) {
    return revision == 2 ? 2 : 3;
}

// The key length follows from the revision alone; the /Length held in keyBits is not consulted.
int keyLengthOf(int algorithmRevision) {
    return algorithmRevision == 2 ? 5 : 16;
}

// The view points into padded, which must outlive it. Its 32 bytes pass through padPassword
// unchanged.
std::string_view viewOf(const Entry32& padded) {
    return {reinterpret_cast<const char*>(padded.data()), padded.size()};
}

// Algorithm 3.6: the user password is right when U computed from it matches
// the file's U (all 32 bytes in revision 2, the first 16 otherwise).
bool userPasswordMatches(const EncryptionEntries& entries, std::string_view userPassword,
                         int revision) {
    const Entry32 computed = computeUserEntry(userPassword, entries.ownerEntry, entries.permissions,
                                              entries.fileId, revision, keyLengthOf(revision));
    // From revision 3 on, computeUserEntry yields only 16 meaningful bytes and leaves the others
    // zero.
    const size_t compared = revision == 2 ? 32 : 16;
    return std::equal(computed.begin(), computed.begin() + compared, entries.userEntry.begin());
}

void fill(const EncryptionEntries& entries, int revision, const Entry32& paddedUser, bool owner,
          FileSecurity* security) {
    FileSecurity s;
    s.encrypted = 1;
    // The file's own /R is kept beside the one computed with: /R 4 gives revision 4 and
    // algorithmRevision 3.
    s.revision = entries.revision;
    s.algorithmRevision = revision;
    s.keyLength = keyLengthOf(revision);
    s.permissions = entries.permissions;
    s.ownerAuthenticated = owner ? 1 : 0;
    s.ownerEntry = entries.ownerEntry;
    s.userEntry = entries.userEntry;
    s.fileId = entries.fileId;
    s.userPassword = paddedUser;
    // The file key derives from the user password even when the owner password was given.
    s.fileKey = computeFileKey(viewOf(paddedUser), entries.ownerEntry, entries.permissions,
                               entries.fileId, revision, s.keyLength);
    *security = s;
}

// The empty password pads to the padding string itself; passing that string
// keeps the algorithms away from an empty view's null data pointer.
std::string_view nonEmpty(std::string_view password) {
    return password.empty() ? viewOf(kPasswordPadding) : password;
}

} // namespace

bool authenticatePasswords(const EncryptionEntries& entries, std::string_view ownerPassword,
                           std::string_view userPassword, int32_t accessPurpose,
                           int32_t requiredRevision, FileSecurity* security) {
    if (!entries.wellFormed) {
        return false;
    }
    if (requiredRevision > 0 && requiredRevision != entries.revision) {
        return false;
    }
    const int revision = algorithmRevisionOf(entries.revision);
    const int keyLength = keyLengthOf(revision);
    ownerPassword = nonEmpty(ownerPassword);
    userPassword = nonEmpty(userPassword);

    // Algorithm 3.7: the owner password decrypts O into the user password.
    const Entry32 recovered =
        recoverUserPassword(ownerPassword, entries.ownerEntry, revision, keyLength);
    // Decryption with a wrong owner password still gives 32 bytes, so only this comparison tells
    // whether they are a password.
    if (userPasswordMatches(entries, viewOf(recovered), revision)) {
        fill(entries, revision, recovered, true, security);
        return true;
    }

    if (accessPurpose == kAccessAddPage) {
        const int32_t needed =
            revision == 2 ? kPermissionModify : (kPermissionModify | kPermissionAssemble);
        // One of the needed bits is enough: permissions of 0x400 pass against 0x408 but fail in
        // revision 2, where only 0x8 counts.
        if ((entries.permissions & needed) == 0) {
            return false;
        }
    }
    if (userPasswordMatches(entries, userPassword, revision)) {
        fill(entries, revision, padPassword(userPassword), false, security);
        return true;
    }
    return false;
}
