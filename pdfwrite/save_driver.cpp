#include "pdfwrite/save_driver.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/format_check.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/image_data_writer.h"
#include "pdfwrite/new_file_writer.h"
#include "pdfwrite/row_source.h"
#include "pdfwrite/update/existing_target.h"
#include "pdfwrite/update/own_file_readers.h"

#include <cstring>

namespace {

// Rows are kept in 16 bits by the PDF writer.
constexpr int64_t kMaxRowBytes = 65535;
// Room for everything in a new file but the image data.
constexpr int64_t kFileTextBound = 64 * 1024;

int32_t prepareRows(SaveContext& context) {
    SaveRequest& request = *context.request;
    if (request.prepareRows == nullptr || request.getRow == nullptr ||
        request.finishRows == nullptr || request.bitmap == nullptr) {
        return kResultInvalidRequest;
    }
    int32_t flags = request.flags;
    const int32_t result = request.prepareRows(
        request.bitmap, &context.preparedBitmap, request.bitsPerPixel, &flags, &context.rowBuffer,
        1, request.conversionValueA, request.conversionValueB, &context.conversionInfo);
    request.flags = flags;
    return result;
}

// The sizes the writer can represent, checked before the target is touched.
int32_t checkSizes(const SaveContext& context) {
    const int64_t rowLength = deliveredRowLength(context);
    if (rowLength < 1 || rowLength > kMaxRowBytes || context.request->bitmap->height < 1) {
        return kResultInvalidRequest;
    }
    if (context.compressionKind == kCompressionNone) {
        const int64_t bound = uncompressedStreamBound(rowLength, context.request->bitmap->height,
                                                      context.asciiEncoding);
        if (bound + kFileTextBound > context.fileSizeLimit) {
            return kResultInvalidRequest;
        }
    }
    return kResultOk;
}

int32_t openTarget(SaveContext& context, int32_t openFlags) {
    context.file = kernelFileOpen(context.request->fileName, openFlags, kKernelPermissionWrite);
    return context.file == kKernelNoHandle ? kResultCannotCreate : kResultOk;
}

int32_t choosePageMode(SaveContext& context) {
    const SaveRequest& request = *context.request;
    const int32_t optionFlags = request.saveOptions != nullptr ? request.saveOptions->flags : 0;
    context.pageNumber = request.saveOptions != nullptr ? request.saveOptions->pageNumber : 0;
    if ((request.flags & kSaveFlagAppend) != 0 || context.pageNumber == kPageAppend) {
        return kPageModeAppend;
    }
    if ((optionFlags & kSaveOptionReplace) != 0) {
        return kPageModeReplace;
    }
    if ((optionFlags & kSaveOptionInsert) != 0) {
        return kPageModeInsert;
    }
    return context.pageNumber > 1 ? kPageModeAppend : kPageModeNewFile;
}

// An existing target may only be changed when it is this filter's own file.
int32_t testOwnFile(SaveContext& context) {
    const int32_t result = checkOwnHeader(context.file);
    return result < 1 ? result : readExistingTarget(context);
}

int32_t setUpEncryptionFor(SaveContext& context, const SavePasswords& passwords) {
    // An existing target always takes the password step: its own
    // encryption, not the request's, decides how the section is written.
    if (context.newFile == 1) {
        if (passwords.user || passwords.owner) {
            const int32_t made = makeFileIdentifier(context.encryption.fileId);
            if (made < 1) {
                return made;
            }
        }
        return setupEncryption(context, passwords.user, passwords.owner, passwords.use128BitKey,
                               passwords.permissions);
    }
    const int32_t position = kernelFileSeek(context.file, 0, kKernelSeekCurrent);
    kernelFileClose(context.file);
    context.file = kKernelNoHandle;
    const std::string user(passwords.user.value_or(""));
    const std::string owner(passwords.owner.value_or(""));
    int32_t result = checkTargetPasswords(context, user.c_str(), owner.c_str(),
                                          passwords.use128BitKey, passwords.permissions);
    if (result != kResultOk) {
        return result;
    }
    result = openTarget(context, kKernelOpenReadWrite);
    if (result < 1) {
        return result;
    }
    return kernelFileSeek(context.file, position, kKernelSeekStart) == position ? kResultOk
                                                                                : kResultReadFailed;
}

} // namespace

int32_t runSaveDriver(SaveContext& context, const SavePasswords& passwords) {
    SaveRequest& request = *context.request;
    int32_t result = checkSaveFormat(context);
    if (result < 1) {
        return result;
    }
    if (context.compressionKind != kCompressionNone && request.bitsPerPixel == 24) {
        request.flags |= kSaveFlagNativeBgr;
    }
    result = prepareRows(context);
    if (result < 1) {
        return result;
    }
    result = checkSizes(context);
    if (result < 1) {
        return result;
    }
    if (request.fileName == nullptr) {
        return kResultInvalidRequest;
    }
    if (openTarget(context, kKernelOpenReadWrite) < 1) {
        result = openTarget(context, kKernelOpenReadWriteCreate);
        if (result < 1) {
            return result;
        }
        context.newFile = 1;
    } else {
        context.newFile = 0;
        context.pageMode = choosePageMode(context);
        if (context.pageMode == kPageModeNewFile) {
            // A new file is written over any file; the finishing step cuts
            // whatever the old one had beyond the new end.
            kernelFileClose(context.file);
            context.file = kKernelNoHandle;
            result = openTarget(context, kKernelOpenReadWriteCreate);
            if (result < 1) {
                return result;
            }
            context.newFile = 1;
        } else {
            result = testOwnFile(context);
            if (result < 1) {
                return result;
            }
        }
    }
    return setUpEncryptionFor(context, passwords);
}

int32_t runFinishingStep(SaveContext& context) {
    int32_t result = kResultOk;
    if (context.newFile == 1) {
        if (kernelFileSeek(context.file, 0, kKernelSeekStart) != 0) {
            return kResultWriteFailed;
        }
        result = writeNewFile(context);
    } else {
        result = writeUpdateSection(context);
    }
    if (result < 1) {
        return result;
    }
    if (context.newFile == 1) {
        // An older, longer file must not leave its tail behind the new end.
        const int32_t end = kernelFileSeek(context.file, 0, kKernelSeekCurrent);
        if (end < 0 || kernelFileSetLength(context.file, end) != 1) {
            return kResultWriteFailed;
        }
    }
    const int32_t length = kernelFileSeek(context.file, 0, kKernelSeekEnd);
    if (length < 0) {
        return kResultWriteFailed;
    }
    return writeLengthField(context, length);
}
