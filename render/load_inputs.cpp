// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/load_inputs.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "pdfread/reader_library.h"
#include "render/interpreter_messages.h"
#include "render/temporary_copy.h"

#include <cstring>
#include <vector>

namespace {

// Copies a file whose name the interpreter's permission list cannot hold
// into a new temporary file.
Result copyToTemporary(const char* fileName, PreparedInput* input) {
    KernelFile file = KernelFile::open(fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotOpen;
    }
    char folder[kMaxPath];
    const DWORD folderLength = GetTempPathA(kMaxPath, folder);
    if (folderLength == 0 || folderLength >= static_cast<DWORD>(kMaxPath) ||
        GetTempFileNameA(folder, "tmp", 0, input->buffer()) == 0) {
        return kResultNoTemporaryCopy;
    }
    *input->createdFlag() = 1;
    HANDLE out = CreateFileA(input->name(), kGenericRead | kGenericWrite, 3, nullptr, kCreateAlways,
                             0, nullptr);
    if (out == kInvalidHandleValue) {
        return kResultNoTemporaryCopy;
    }
    std::vector<char> piece(64 * 1024);
    Result result = kResultOk;
    for (;;) {
        const int32_t n =
            kernelFileRead(file.handle(), piece.data(), static_cast<int32_t>(piece.size()));
        if (n < 0) {
            result = kResultReadFailed;
            break;
        }
        if (n == 0) {
            break;
        }
        DWORD written = 0;
        if (WriteFile(out, piece.data(), static_cast<DWORD>(n), &written, nullptr) == 0 ||
            written != static_cast<DWORD>(n)) {
            result = kResultNoTemporaryCopy;
            break;
        }
    }
    CloseHandle(out);
    return result;
}

// A path element that begins with "%": the interpreter refuses to open
// such names ("%pipe..." among them) whatever it is permitted.
bool hasDeviceLikeElement(const char* fileName) {
    for (const char* c = fileName; *c != '\0'; ++c) {
        if (*c == '%' && (c == fileName || c[-1] == '/' || c[-1] == '\\')) {
            return true;
        }
    }
    return false;
}

} // namespace

PreparedInput::~PreparedInput() {
    if (created_ != 0) {
        DeleteFileA(name_);
    }
}

Result prepareLoadInput(const char* fileName, PreparedInput* input) {
    if (std::strlen(fileName) >= static_cast<size_t>(kMaxPath)) {
        return kResultInvalidRequest;
    }
    // The interpreter's list of readable files is separated by ":" and its
    // entries are patterns ("*", "?"): such a name would permit other files
    // or none, so the file is read from a copy; so is a name that the
    // interpreter would not open.
    if (isBareFileName(fileName, std::strlen(fileName)) == 0 &&
        (std::strpbrk(fileName, ":*?") != nullptr || hasDeviceLikeElement(fileName))) {
        return copyToTemporary(fileName, input);
    }
    return prepareInputFile(fileName, kKernelNoHandle, input->buffer(), input->createdFlag());
}

Result measurePdfPage(const char* fileName, int32_t xResolution, int32_t yResolution, int32_t page,
                      const char* password, float* widthPixels, float* heightPixels) {
    PdfPageFacts facts{};
    if (auto r = pdfreader::inspectPdfPage(fileName, &facts, xResolution, yResolution, page,
                                           password, false);
        !r.ok()) {
        if (r == kResultDamaged) {
            explainUnopenedPdf(facts.encrypted);
        }
        return r;
    }
    *widthPixels = facts.pageWidth;
    *heightPixels = facts.pageHeight;
    return kResultOk;
}
