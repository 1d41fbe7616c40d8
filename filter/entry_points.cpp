// SPDX-License-Identifier: AGPL-3.0-or-later
// The four exported entry points and the save extensions. Each checks what it must before handing
// the request to the subsystem that does the work; nothing thrown inside
// reaches the kernel.
#include "base/kernel_file.h"
#include "base/result.h"
#include "filter/file_information.h"
#include "filter/guarded_call.h"
#include "filter/recognition.h"
#include "filter/thread_state.h"
#include "pdfwrite/page_sequence_save.h"
#include "pdfwrite/save.h"
#include "pdfwrite/update/page_deletion.h"
#include "pdfwrite/update/update_lock.h"
#include "render/load_limits.h"
#include "render/load_paths.h"
#include "render/worker_load.h"
#include <pdffilter/records.h>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

FILTER_EXPORT int32_t fltInfo(FileInfoRequest* request) {
    return guardedCall(
        [&] { return request == nullptr ? kResultInvalidRequest : fileInformation(request); });
}

FILTER_EXPORT int32_t fltLoad(LoadRequest* request) {
    return guardedCall([&]() -> Result {
        if (request == nullptr) {
            return kResultInvalidRequest;
        }
        if (request->loadSettings != nullptr &&
            (request->loadSettings->flags & kLoadSettingForbidLoad) != 0) {
            return kResultLoadForbidden;
        }
        if (request->fileName == nullptr) {
            return kResultNoFileName;
        }
        {
            KernelFile file =
                KernelFile::open(request->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
            if (!file.isOpen()) {
                return kResultCannotOpen;
            }
            // -7 on a read error, -9 when refused.
            if (auto r = checkRasterProcedures(file.handle()); !r.ok()) return r;
        }
        if (request->fileInfo == nullptr) {
            return kResultInvalidRequest;
        }
        // The rendering keeps its state in the thread's slot record.
        RenderState* state = prepareRenderState();
        if (state == nullptr) {
            return kResultNoMemory;
        }
        const LimitedLoad limited(state);
        if (loadRunsInWorker(state, request->fileName)) {
            return loadInWorker(state, request, nullptr);
        }
        return request->fileInfo->format == kFormatPdf ? loadPdfPage(request)
                                                       : loadPostScriptPage(request);
    });
}

FILTER_EXPORT int32_t fltSave(SaveRequest* request) {
    return guardedCall(
        [&] { return request == nullptr ? kResultInvalidRequest : saveBitmapPage(request); });
}

FILTER_EXPORT int32_t fltSaveCoded(SaveRequest* request, const CodedImage* image) {
    return guardedCall(
        [&] { return request == nullptr ? kResultInvalidRequest : saveCodedPage(request, image); });
}

FILTER_EXPORT int32_t fltSavePages(const SaveRequest* file, PageSequence* pages) {
    return guardedCall([&] { return savePageSequence(file, pages); });
}

FILTER_EXPORT int32_t fltDeletePage(DeleteRequest* request) {
    return guardedCall([&]() -> Result {
        if (request == nullptr || request->fileName == nullptr) {
            return kResultInvalidRequest;
        }
        // The deletion's read, check and write are one update.
        UpdateLock lock;
        if (auto r = lock.acquire(request->fileName, threadUpdateWait()); !r.ok()) return r;
        // Opened for reading and writing without creating it: deleting a
        // page of a file that does not exist must not leave an empty file.
        KernelFile file =
            KernelFile::open(request->fileName, kKernelOpenReadWrite, kKernelPermissionWrite);
        if (!file.isOpen()) {
            return kResultCannotCreate;
        }
        if (kernelFileSeek(file.handle(), 0, kKernelSeekStart) != 0) {
            return kResultReadFailed;
        }
        return deletePage(file.handle(), request, request->pageNumber);
    });
}
