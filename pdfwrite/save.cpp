// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/save.h"

#include "base/result.h"
#include "pdfwrite/coded/coded_picture.h"
#include "pdfwrite/format_check.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/save_driver.h"
#include "pdfwrite/update/update_lock.h"
#include <pdffilter/coded_save.h>
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

Result savePage(SaveRequest* request, const SaveLimits& limits, const CodedPicture* coded) {
    // The request's format and depth are checked before anything else: the
    // save's inputs are fixed from there on.
    SaveInputs inputs;
    inputs.fileSizeLimit = limits.maxFileBytes;
    inputs.coded = coded;
    if (auto r = checkSaveFormat(*request, inputs); !r.ok()) return r;
    // From the first read of an existing target to the stamp of its new
    // length, no other update of it may run; the lock outlives the context.
    UpdateLock lock;
    if (auto r = lock.acquire(request->fileName, threadUpdateWait()); !r.ok()) return r;
    SaveContext context(request, inputs);
    // A failure leaves an existing target as it was and no new file behind
    // (the context's release removes a private new file not put in place).
    if (auto r = runSaveDriver(context, savePasswordsOf(*request)); !r.ok()) return r;
    return runFinishingStep(context);
}

} // namespace

Result saveBitmapPage(SaveRequest* request, const SaveLimits& limits) {
    return savePage(request, limits, nullptr);
}

Result readCodedImage(SaveRequest& request, const CodedImage* image, CodedPicture& coded) {
    if (image == nullptr || image->size < sizeof(CodedImage) || image->coding != kCodedImageJpeg ||
        image->bytes == nullptr || image->byteCount == 0) {
        return kResultInvalidRequest;
    }
    // Only the JPEG kinds carry coded bytes; which one is named does not
    // matter, the bytes are the file's.
    if (request.format != kSaveFormatJpeg && request.format != kSaveFormatJpeg1 &&
        request.format != kSaveFormatJpeg2) {
        return kResultInvalidRequest;
    }
    coded = CodedPicture{};
    coded.bytes = image->bytes;
    coded.count = image->byteCount;
    if (auto r = readJpegFrame(coded.bytes, coded.count, coded.frame); !r.ok()) return r;
    coded.xResolution = image->xResolution;
    coded.yResolution = image->yResolution;
    request.bitsPerPixel = coded.frame.components == 1 ? 8 : 24;
    return kResultOk;
}

Result saveCodedPage(SaveRequest* request, const CodedImage* image, const SaveLimits& limits) {
    CodedPicture coded;
    if (auto r = readCodedImage(*request, image, coded); !r.ok()) return r;
    return savePage(request, limits, &coded);
}
