// SPDX-License-Identifier: AGPL-3.0-or-later
// The password step of a save into an existing own file. The section of an
// encrypted file must be encrypted with the key the file's /Encrypt
// dictionary describes, so the key comes from the file (its /R, /O, /P, key
// length, /ID and the password that authenticated), never from the
// request's key size and permissions.
#include "base/result.h"
#include "pdfread/reader_library.h"
#include "pdfwrite/update/existing_target.h"

namespace {

void useFileKey(EncryptionState& state, const FileSecurity& security) {
    state.encrypted = 1;
    state.use128Bit = security.algorithmRevision == 3 ? 1 : 0;
    state.version = state.use128Bit ? 2 : 1;
    state.keyLength = security.keyLength;
    state.permissions = security.permissions;
    state.ownerEntry = security.ownerEntry;
    state.userEntry = security.userEntry;
    state.key = security.fileKey;
    state.fileId = security.fileId;
}

bool given(const char* password) {
    return password != nullptr && *password != '\0';
}

} // namespace

Result checkTargetPasswords(SaveContext& context, const char* userPassword,
                            const char* ownerPassword, int32_t use128BitKey,
                            int32_t /*permissions: an existing file keeps its own*/) {
    context.encryption = EncryptionState{};
    if (!context.update.target.trailer.encrypted) {
        // Object 4 of an unencrypted file is a page object, not an
        // encryption dictionary: such a file cannot take encryption now.
        return given(userPassword) || given(ownerPassword) ? kResultInvalidRequest : kResultOk;
    }
    FileSecurity security;
    const Result result = pdfreader::checkTargetPasswords(context.request->fileName, userPassword,
                                                          ownerPassword, use128BitKey, &security);
    if (result != kResultOk) {
        return result;
    }
    if (security.encrypted != 1) {
        return kResultDamaged; // the trailer names /Encrypt, the reader found none
    }
    useFileKey(context.encryption, security);
    return kResultOk;
}
