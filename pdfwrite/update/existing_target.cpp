#include "pdfwrite/update/existing_target.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/update/own_file_readers.h"

namespace {

int32_t settlePageMode(SaveContext& context) {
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

int32_t readExistingTarget(SaveContext& context) {
    const int32_t file = context.file;
    int32_t result = checkLengthStamp(file);
    if (result >= 1) {
        result = readPageList(file, &context.pageCount, context.pageObjects);
    }
    if (result >= 1) {
        result = readPreviousXref(file, &context.previousXref);
    }
    if (result >= 1) {
        result = readHeaderField(file, kHeaderLastGroupField, &context.lastGroupFirstObject);
    }
    if (result >= 1) {
        result = readHeaderField(file, kHeaderSizeField, &context.sizeField);
    }
    if (result >= 1) {
        result = checkGroupFields(context.lastGroupFirstObject, context.sizeField);
    }
    if (result >= 1) {
        result = readTrailerSecurity(file, &context.targetTrailer);
    }
    if (result < 1) {
        return result;
    }
    const int32_t position = kernelFileSeek(file, 0, kKernelSeekCurrent);
    context.targetLength = kernelFileSeek(file, 0, kKernelSeekEnd);
    if (position < 0 || context.targetLength < 0 ||
        kernelFileSeek(file, position, kKernelSeekStart) != position) {
        return kResultReadFailed;
    }
    return settlePageMode(context);
}
