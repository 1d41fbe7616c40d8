// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo over arbitrary files: the raster-procedure and signature tests,
// the DSC scan of PostScript and EPS, and PDF page inspection through the
// reader library (libpdfreader.so, loaded from the program's folder).
// Nothing may crash; a result is one of those fltInfo gives; a described
// file has a format that agrees with its signature, a page within its page
// count written back into FileOptions, a depth the filter loads in and an
// image size of exactly its rows; no kernel block, kernel handle or
// temporary copy outlives the call.
//
// Input: byte 0 chooses the resolution (bits 0-1), the requested depth
// (bits 2-4), a preset render flag (bit 5), the kernel's "take it as
// PostScript" flag (bit 6) and redirected input (bit 7: a bare name that
// only the kernel can read, so that a temporary copy is made); byte 1 is
// the page (int8); byte 2 chooses the password; the rest is the file.
#include "base/kernel_file.h"
#include "base/result.h"
#include "fuzz/support/fuzz_files.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Resolution {
    int32_t x;
    int32_t y;
};
constexpr Resolution kResolutions[] = {{72, 72}, {300, 300}, {1200, 600}, {2400, 2400}};
constexpr int32_t kRequestedDepths[] = {0, 0, 0, 1, 4, 8, 24, 32};
constexpr const char* kPasswords[] = {"", "", "user", "owner", "wrong", "\xff\xfe"};

[[noreturn]] void fail(const char* what, int32_t result) {
    std::fprintf(stderr, "info fuzzer: %s (result %d)\n", what, result);
    std::abort();
}

bool knownFailure(int32_t result) {
    switch (result) {
    case kResultNoTemporaryCopy.code():
    case kResultNoMemory.code():
    case kResultReadFailed.code():
    case kResultNotOurFormat.code():
    case kResultCannotOpen.code():
    case kResultInvalidRequest.code():
    case kResultWrongPassword.code():
    case kResultDamaged.code():
        return true;
    default:
        return false;
    }
}

void checkDescription(const FileInfo& info, const FileOptions& options, int32_t requestedDepth,
                      const Resolution& resolution, const uint8_t* file, size_t size) {
    const bool pdf =
        size >= 7 && (std::memcmp(file, "%PDF-1.", 7) == 0 || std::memcmp(file, "%PDF-2.", 7) == 0);
    if (pdf != (info.format == kFormatPdf) ||
        (info.format != kFormatPdf && info.format != kFormatPostScript &&
         info.format != kFormatEps)) {
        fail("format disagrees with the signature", info.format);
    }
    if (info.totalPages < 1 || info.pageNumber < 1 || info.pageNumber > info.totalPages ||
        options.pageNumber != info.pageNumber) {
        fail("page outside the page count", info.pageNumber);
    }
    const int32_t depth = info.bitsPerPixel;
    if (requestedDepth != 0 ? depth != requestedDepth
                            : depth != 1 && depth != 4 && depth != 8 && depth != 24) {
        fail("depth", depth);
    }
    if (info.width < 0 || info.height < 0 || info.word40 != 4 || info.xResolution != resolution.x ||
        info.yResolution != resolution.y) {
        fail("size or copied fields", info.width);
    }
    const int64_t rowBytes = (static_cast<int64_t>(depth) * info.width + 31) / 32 * 4;
    if (rowBytes * info.height != info.imageSize) {
        fail("image size", info.imageSize);
    }
}

int32_t describeFile(const char* name, const Resolution& resolution, int32_t requestedDepth,
                     uint8_t choice, int8_t page, const char* password, FileInfo& info,
                     FileOptions& options) {
    KernelFile handle = KernelFile::open(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!handle.isOpen()) {
        fail("the input does not open", kResultCannotOpen.code());
    }
    info.infoFlags = (choice & 0x40) != 0 ? kInfoFlagAcceptAsPostScript : 0;
    options.pageNumber = page;
    FileInfoRequest request{};
    request.fileName = name;
    request.fileHandle = handle.handle();
    request.fileInfo = &info;
    request.fileOptions = &options;
    request.options.xResolution = resolution.x;
    request.options.yResolution = resolution.y;
    request.options.bitsPerPixel = requestedDepth;
    request.options.renderFlags = (choice & 0x20) != 0 ? kRenderFlagFixedMedia : 0;
    std::strncpy(request.options.password, password, sizeof request.options.password - 1);
    return fltInfo(&request);
}

// Without the reader library every PDF gives -1 and the fuzzer would
// search nothing of the PDF path: a plain page must be described.
void checkReaderLibrary() {
    static const bool checked = [] {
        static constexpr char kPage[] =
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] "
            ">> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        const std::string path = fuzzsupport::subfolder("in") + "/reader-check.pdf";
        if (!fuzzsupport::writeBytes(path, reinterpret_cast<const uint8_t*>(kPage),
                                     sizeof kPage - 1)) {
            fail("cannot write the reader check", 0);
        }
        FileInfo info{};
        FileOptions options{};
        const int32_t result =
            describeFile(path.c_str(), kResolutions[0], 0, 0, 1, "", info, options);
        if (result != kResultOk.code() || info.width != 72) {
            fail("the reader library does not describe a plain page", result);
        }
        return true;
    }();
    (void)checked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 20)) {
        return 0;
    }
    const std::string& tmp = fuzzsupport::temporaryFolder();
    checkReaderLibrary();
    const uint8_t choice = data[0];
    const Resolution resolution = kResolutions[choice & 3];
    const int32_t requestedDepth = kRequestedDepths[(choice >> 2) & 7];
    const bool redirected = (choice & 0x80) != 0;
    const uint8_t* file = data + 3;
    const size_t fileSize = size - 3;

    static const std::string onDisk = fuzzsupport::subfolder("in") + "/input";
    static constexpr char kBareName[] = "info-fuzzer-input";
    if (redirected) {
        if (kernelRegisterMemoryFile(kBareName, file, fileSize) < 1) {
            return 0;
        }
    } else if (!fuzzsupport::writeBytes(onDisk, file, fileSize)) {
        return 0;
    }
    const char* name = redirected ? kBareName : onDisk.c_str();
    FileInfo info{};
    FileOptions options{};
    const char* password = kPasswords[data[2] % (sizeof kPasswords / sizeof *kPasswords)];
    const int32_t result = describeFile(name, resolution, requestedDepth, choice,
                                        static_cast<int8_t>(data[1]), password, info, options);
    if (result >= 1) {
        if (result != kResultOk.code()) {
            fail("success other than 1", result);
        }
        checkDescription(info, options, requestedDepth, resolution, file, fileSize);
    } else if (!knownFailure(result)) {
        fail("unknown failure", result);
    }
    if (kernelLiveBlocks() != 0 || kernelOpenHandles() != 0) {
        fail("kernel blocks or handles left", static_cast<int32_t>(kernelLiveBlocks()));
    }
    if (fuzzsupport::entryCount(tmp) != 0) {
        fail("a temporary file outlived the call", result);
    }
    if (redirected) {
        (void)kernelRegisterMemoryFile(kBareName, nullptr, 0);
    }
    return 0;
}
