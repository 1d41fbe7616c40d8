// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/compress/temporary_file.h"

#include "base/result.h"
#include "platform/win_api.h"

TemporaryFile::~TemporaryFile() {
    if (created_) {
        DeleteFileA(name_);
    }
}

Result TemporaryFile::create(const char* prefix) {
    char folder[260] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        return kResultCannotCreate;
    }
    // With 0 as the number, Windows picks a unique name and creates an empty file under it, so
    // there is something to delete from here on.
    if (GetTempFileNameA(folder, prefix, 0, name_) == 0) {
        return kResultCannotCreate;
    }
    created_ = true;
    return kResultOk;
}
