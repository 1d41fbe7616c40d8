#include "render/load_inputs.h"

#include "filter/kernel_file.h"
#include "filter/result.h"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

bool isBareName(const char* name) {
    return std::strpbrk(name, "/:\\") == nullptr;
}

// Copies the kernel's data of a bare name into a new temporary file.
int32_t copyToTemporary(const char* fileName, PreparedInput* input) {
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
    HANDLE out = CreateFileA(input->name(), kGenericRead | kGenericWrite, 3, nullptr, kCreateAlways, 0, nullptr);
    if (out == kInvalidHandleValue) {
        return kResultNoTemporaryCopy;
    }
    std::vector<char> piece(64 * 1024);
    int32_t result = kResultOk;
    for (;;) {
        const int32_t n = kernelFileRead(file.handle(), piece.data(), static_cast<int32_t>(piece.size()));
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

} // namespace

PreparedInput::~PreparedInput() {
    if (created_ != 0) {
        DeleteFileA(name_);
    }
}

int32_t prepareLoadInput(const char* fileName, PreparedInput* input) {
    const size_t length = std::strlen(fileName);
    if (length >= static_cast<size_t>(kMaxPath)) {
        return kResultInvalidRequest;
    }
    // The interpreter's list of readable files is separated by ":", so a
    // name with one cannot be permitted: such a file is read from a copy.
    if (!isBareName(fileName) && std::strchr(fileName, ':') == nullptr) {
        std::memcpy(input->buffer(), fileName, length + 1);
        return 2;
    }
    return copyToTemporary(fileName, input);
}

int32_t measurePdfPage(const char* fileName, int32_t xResolution, int32_t yResolution, int32_t page,
                       const char* password, float* widthPixels, float* heightPixels) {
    static std::once_flag paramsOnce;
    std::call_once(paramsOnce, [] {
        if (!globalParams) {
            globalParams = std::make_unique<GlobalParams>();
        }
    });
    std::optional<GooString> user;
    if (password != nullptr) {
        user.emplace(password);
    }
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(fileName), std::nullopt, user);
    if (!document->isOk()) {
        return password != nullptr && document->getErrorCode() == errEncrypted ? kResultWrongPassword
                                                                               : kResultDamaged;
    }
    const int count = document->getNumPages();
    if (count < 1) {
        return kResultDamaged;
    }
    const int index = page < 1 ? 1 : (page > count ? count : page);
    Page* pdfPage = document->getPage(index);
    if (pdfPage == nullptr) {
        return kResultDamaged;
    }
    const PDFRectangle* box = pdfPage->getMediaBox();
    *widthPixels = static_cast<float>((box->x2 - box->x1) * static_cast<float>(xResolution) / 72.0L);
    *heightPixels = static_cast<float>((box->y2 - box->y1) * static_cast<float>(yResolution) / 72.0L);
    return kResultOk;
}
