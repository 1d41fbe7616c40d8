#include "pdfwrite/update/existing_target.h"

#include "base/result.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

namespace {

Result settlePageMode(SaveContext& context) {
    if (context.pageMode == kPageModeReplace &&
        (context.pageNumber < 1 || context.pageNumber > context.pageCount)) {
        return kResultInvalidRequest;
    }
    if (context.pageMode == kPageModeInsert) {
        if (context.pageNumber > context.pageCount) {
            context.pageMode = kPageModeAppend;
        } else if (context.pageNumber < 1) {
            context.pageNumber = 1;
        }
    }
    return kResultOk;
}

} // namespace

Result readExistingTarget(SaveContext& context) {
    const int32_t file = context.file.handle();
    if (auto r = checkLengthStamp(file); !r.ok()) return r;
    if (auto r = readPageList(file, &context.pageCount, context.pageObjects); !r.ok()) return r;
    if (auto r = readPreviousXref(file, &context.previousXref); !r.ok()) return r;
    if (auto r = readHeaderField(file, kHeaderLastGroupField, &context.lastGroupFirstObject);
        !r.ok())
        return r;
    if (auto r = readHeaderField(file, kHeaderSizeField, &context.sizeField); !r.ok()) return r;
    if (auto r = checkGroupFields(context.lastGroupFirstObject, context.sizeField); !r.ok())
        return r;
    if (auto r = readTrailerSecurity(file, &context.targetTrailer); !r.ok()) return r;
    // The fields as found are what a failed update restores; the length
    // field equals the file's length (checked above).
    if (auto r = readHeaderFields(file, &context.targetFields); !r.ok()) return r;
    return settlePageMode(context);
}
