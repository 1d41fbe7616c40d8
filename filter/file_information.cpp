// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/file_information.h"

#include "base/result.h"
#include "filter/caught_failure.h"
#include "filter/file_information_postscript.h"
#include "filter/file_information_sizes.h"
#include "filter/recognition.h"
#include "filter/thread_state.h"
#include "pdfread/reader_library.h"
#include "render/interpreter_messages.h"
#include "render/render_state.h"
#include "render/temporary_copy.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

// Step 5: the PDF page through the PDF library.
Result measurePdf(FileInfoRequest* request, const char* readableName) {
    FileInfo* info = request->fileInfo;
    RenderOptions& options = request->options;
    if (kernelFileSeek(request->fileHandle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    PdfPageFacts facts;
    facts.imageDepth =
        options.bitsPerPixel == 0 && isOwnFile(request->fileHandle) ? kAskImageDepth : 0;
    options.renderFlags |= kRenderFlagFixedMedia;

    // The record's password need not be terminated within its 64 bytes.
    char password[sizeof options.password + 1] = {};
    std::memcpy(password, options.password, sizeof options.password);
    const int32_t page = request->fileOptions != nullptr ? request->fileOptions->pageNumber : 1;
    if (auto r = pdfreader::inspectPdfPage(readableName, &facts, options.xResolution,
                                           options.yResolution, page,
                                           password[0] != '\0' ? password : nullptr, true);
        !r.ok()) {
        // The words go to the call's own note, not to a thread record: an
        // information request never makes one (only a rendering does), and
        // a message of an earlier rendering would no longer be this call's.
        if (r == kResultDamaged) {
            if (RenderState* state = currentRenderState(); state != nullptr) {
                clearInterpreterMessage(state);
            }
            keepCaughtFailure(unopenedPdfWords(facts.encrypted));
        }
        return r;
    }
    if (options.bitsPerPixel == 0) {
        info->bitsPerPixel = depthForImageDepth(facts.imageDepth);
    }
    // The page's own boxes decide its size; one that gives no usable pixel
    // size is refused rather than handed to the kernel to allocate by.
    int32_t width = 0;
    int32_t height = 0;
    if (!roundedPixels(facts.pageWidth, &width) || !roundedPixels(facts.pageHeight, &height)) {
        return kResultInvalidRequest;
    }
    info->format = kFormatPdf;
    info->totalPages = facts.pageCount;
    const bool quarterTurn = facts.rotation == 90 || facts.rotation == 270;
    info->width = quarterTurn ? height : width;
    info->height = quarterTurn ? width : height;
    return kResultOk;
}

Result describe(FileInfoRequest* request, const char* readableName) {
    FileInfo* info = request->fileInfo;
    const int32_t handle = request->fileHandle;
    if (auto r = checkRasterProcedures(handle); !r.ok()) return r;
    if (kernelFileSeek(handle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    FileKind kind{};
    if (auto r = recognizeFormat(handle, info, &kind); !r.ok()) return r;
    info->bitsPerPixel = request->options.bitsPerPixel;
    info->word40 = 4;
    if (auto r = kind == KindPdf ? measurePdf(request, readableName)
                                 : measurePostScript(request, kind == KindEps);
        !r.ok())
        return r;
    if (kind == KindEps) {
        info->format = kFormatEps;
    }
    selectPage(request, info);
    if (info->bitsPerPixel == 0) {
        info->bitsPerPixel = kDefaultBitsPerPixel;
    }
    info->xResolution = request->options.xResolution;
    info->yResolution = request->options.yResolution;
    const int64_t size = imageSizeOf(info->width, info->height, info->bitsPerPixel);
    if (size < 0) {
        return kResultInvalidRequest;
    }
    info->imageSize = static_cast<int32_t>(size);
    return kResultOk;
}

} // namespace

// With 5 pages, a request for 9 becomes 5, and 0 or -3 becomes 1; the caller finds the corrected
// number in its own FileOptions.
void selectPage(FileInfoRequest* request, FileInfo* info) {
    FileOptions* options = request->fileOptions;
    int32_t page = options != nullptr ? options->pageNumber : 1;
    if (page > info->totalPages) {
        page = info->totalPages;
    } else if (page < 1) {
        page = 1;
    }
    if (options != nullptr) {
        options->pageNumber = page;
    }
    info->pageNumber = page;
}

int32_t depthForImageDepth(int32_t imageDepth) {
    switch (imageDepth) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 4;
    case 8:
        return 8;
    case 24:
        return 24;
    // 0 leaves the depth undecided, and describe then puts in kDefaultBitsPerPixel: an image depth
    // of 16 loads at 24.
    default:
        return 0;
    }
}

Result fileInformation(FileInfoRequest* request) {
    if (request == nullptr || request->fileInfo == nullptr || request->fileName == nullptr) {
        return kResultInvalidRequest;
    }
    // Outside readers open files by name; redirected input becomes a
    // temporary copy, deleted on every way out of this call.
    TemporaryInput input;
    if (auto r = input.prepare(request->fileName, request->fileHandle); !r.ok()) return r;
    // input has to live until describe returns, because the PDF is inspected through this name
    // while other steps read the request's handle.
    return describe(request, input.name());
}
