// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfread/reader_library.h"

#include "base/result.h"
#include "pdfread/reader_interface.h"
#include "platform/run_path.h"
#include <pdffilter/kernel_services.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The folder of the kernel library whose services this code calls. A
// program that links this code itself (rather than libpdffilter.so) lies in
// an installed tree's bin/, with the reader beside the kernel's library.
std::string kernelFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kernelMemAlloc), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // Without a slash the result is empty and the search skips it, whereas ownModule gives ".".
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

// Where the reader may lie, in order: beside this module (the build tree),
// in the folders of this module's run path that are relative to it (an
// installed tree keeps the reader in the private folder
// lib/<multiarch>/pdffilter/, which the filter's run path names),
// and, for a program that links this code itself, beside the kernel.
std::vector<std::string> readerFolders() {
    // The module this code is linked into: the filter library, or the
    // program itself when the code is linked statically.
    static const int anchor = 0;
    const platform::LoadedModule own = platform::moduleHolding(&anchor);
    std::vector<std::string> folders{own.folder};
    for (std::string& folder :
         platform::runPathFolders(&anchor, platform::RunPathEntries::FromOrigin)) {
        folders.push_back(std::move(folder));
    }
    if (own.isProgram) {
        folders.push_back(kernelFolder());
    }
    return folders;
}

class ReaderLibrary {
  public:
    ReaderLibrary() {
        for (const std::string& folder : readerFolders()) {
            if (folder.empty()) {
                continue;
            }
            const std::string path = folder + "/" + kPdfReaderLibraryName;
            if (access(path.c_str(), F_OK) == 0) {
                handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                break;
            }
        }
        if (handle_ == nullptr) {
            return;
        }
        using TableFunction = const PdfReaderCalls* (*)();
        const auto table = reinterpret_cast<TableFunction>(dlsym(handle_, kPdfReaderCallsSymbol));
        const PdfReaderCalls* calls = table != nullptr ? table() : nullptr;
        if (calls != nullptr && calls->size == sizeof(PdfReaderCalls) &&
            calls->inspectPdfPage != nullptr && calls->checkTargetPasswords != nullptr &&
            calls->beginPdfDocumentHold != nullptr && calls->endPdfDocumentHold != nullptr) {
            calls_ = calls;
        }
    }
    ~ReaderLibrary() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    ReaderLibrary(const ReaderLibrary&) = delete;
    ReaderLibrary& operator=(const ReaderLibrary&) = delete;

    [[nodiscard]] const PdfReaderCalls* calls() const { return calls_; }

  private:
    void* handle_ = nullptr;
    // Points into the loaded library, so it is valid only while handle_ is open.
    const PdfReaderCalls* calls_ = nullptr;
};

// Loaded once, by whichever thread reads a PDF first.
const PdfReaderCalls* readerCalls() {
    static const ReaderLibrary library;
    return library.calls();
}

} // namespace

namespace pdfreader {

Result inspectPdfPage(const char* fileName, PdfPageFacts* facts, int32_t xResolution,
                      int32_t yResolution, int32_t pageNumber, const char* password,
                      bool useCropBox) {
    const PdfReaderCalls* calls = readerCalls();
    if (calls == nullptr) {
        return kResultNoMemory;
    }
    return Result::fromCode(calls->inspectPdfPage(fileName, facts, xResolution, yResolution,
                                                  pageNumber, password, useCropBox));
}

Result checkTargetPasswords(const char* fileName, const char* userPassword,
                            const char* ownerPassword, int32_t use128BitKey,
                            FileSecurity* security) {
    const PdfReaderCalls* calls = readerCalls();
    if (calls == nullptr) {
        return kResultNoMemory;
    }
    return Result(
        calls->checkTargetPasswords(fileName, userPassword, ownerPassword, use128BitKey, security));
}

PdfDocumentHold::PdfDocumentHold() {
    if (const PdfReaderCalls* calls = readerCalls(); calls != nullptr) {
        calls->beginPdfDocumentHold();
        held_ = true;
    }
}

PdfDocumentHold::~PdfDocumentHold() {
    if (held_) {
        readerCalls()->endPdfDocumentHold();
    }
}

} // namespace pdfreader
