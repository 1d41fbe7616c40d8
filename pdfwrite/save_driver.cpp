// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/save_driver.h"

#include "base/result.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/header_block.h"
#include "pdfwrite/image_data_writer.h"
#include "pdfwrite/new_file_writer.h"
#include "pdfwrite/row_source.h"
#include "pdfwrite/update/existing_target.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

// A zero-terminated password field of the request; absent when empty. The
// field's width bounds the text even without a terminator.
std::optional<std::string_view> passwordField(const char* field, size_t width) {
    const size_t length = strnlen(field, width);
    if (length == 0) {
        return std::nullopt;
    }
    return std::string_view(field, length);
}

// Rows are kept in 16 bits by the PDF writer.
constexpr int64_t kMaxRowBytes = 65535;
// Room for everything in a new file but the image data.
constexpr int64_t kFileTextBound = 64 * 1024;

Result prepareRows(SaveContext& context) {
    SaveRequest& request = *context.request;
    if (request.prepareRows == nullptr || request.getRow == nullptr ||
        request.finishRows == nullptr || request.bitmap == nullptr) {
        return kResultInvalidRequest;
    }
    int32_t flags = request.flags;
    const Result result = Result::fromCode(request.prepareRows(
        request.bitmap, &context.preparedBitmap, request.bitsPerPixel, &flags, &context.rowBuffer,
        1, request.conversionValueA, request.conversionValueB, &context.conversionInfo));
    request.flags = flags;
    return result;
}

// A coded picture has no rows: the record that describes them takes its
// frame's size and its resolution, and a gray one the gray ramp as its
// palette.
void prepareCodedPicture(SaveContext& context) {
    const CodedPicture& coded = *context.inputs.coded;
    KernelBitmap& described = context.codedBitmap;
    described = KernelBitmap{};
    described.width = coded.frame.width;
    described.height = coded.frame.height;
    described.bitsPerPixel = context.request->bitsPerPixel;
    described.rowOrder = 1;
    described.xResolution = coded.xResolution;
    described.yResolution = coded.yResolution;
    uint8_t* palette = context.codedConversion.data() + 8;
    for (int32_t level = 0; level < 256; ++level) {
        palette[4 * level] = palette[4 * level + 1] = palette[4 * level + 2] =
            static_cast<uint8_t>(level);
    }
    context.preparedBitmap = &described;
    context.conversionInfo = context.codedConversion.data();
}

// The sizes the writer can represent, checked before the target is touched.
Result checkSizes(const SaveContext& context) {
    const int64_t rowLength = deliveredRowLength(context);
    if (rowLength < 1 || rowLength > kMaxRowBytes || context.request->bitmap->height < 1) {
        return kResultInvalidRequest;
    }
    if (context.inputs.compressionKind == kCompressionNone) {
        const int64_t bound = uncompressedStreamBound(rowLength, context.request->bitmap->height,
                                                      context.inputs.asciiEncoding);
        if (bound + kFileTextBound > context.inputs.fileSizeLimit) {
            return kResultInvalidRequest;
        }
    }
    return kResultOk;
}

Result openExistingTarget(SaveContext& context) {
    context.file =
        KernelFile::open(context.request->fileName, kKernelOpenReadWrite, kKernelPermissionWrite);
    return context.file.isOpen() ? kResultOk : kResultCannotCreate;
}

// A new file is written beside the target and replaces it only once
// complete, so that a failure never costs the file that was there.
Result createNewFile(SaveContext& context, const char* fileName) {
    context.file.close();
    context.file = context.newFilePlan.replacement.create(fileName);
    context.newFile = true;
    return context.file.isOpen() ? kResultOk : kResultCannotCreate;
}

PageMode choosePageMode(SaveContext& context) {
    const SaveRequest& request = *context.request;
    const int32_t optionFlags = request.saveOptions != nullptr ? request.saveOptions->flags : 0;
    context.update.pageNumber =
        request.saveOptions != nullptr ? request.saveOptions->pageNumber : 0;
    if ((request.flags & kSaveFlagAppend) != 0 || context.update.pageNumber == kPageAppend) {
        return kPageModeAppend;
    }
    if ((optionFlags & kSaveOptionReplace) != 0) {
        return kPageModeReplace;
    }
    if ((optionFlags & kSaveOptionInsert) != 0) {
        return kPageModeInsert;
    }
    return context.update.pageNumber > 1 ? kPageModeAppend : kPageModeNewFile;
}

// An existing target may only be changed when it is this filter's own file.
Result testOwnFile(SaveContext& context) {
    if (auto r = checkOwnHeader(context.file.handle()); !r.ok()) return r;
    return readExistingTarget(context);
}

Result setUpEncryptionFor(SaveContext& context, const SavePasswords& passwords) {
    // An existing target always takes the password step: its own
    // encryption, not the request's, decides how the section is written.
    if (context.newFile) {
        if (passwords.user || passwords.owner) {
            if (auto r = makeFileIdentifier(context.encryption.fileId); !r.ok()) return r;
        }
        return setupEncryption(context, passwords.user, passwords.owner, passwords.use128BitKey,
                               passwords.permissions);
    }
    // The reader opens the target by its name; the target's own handle
    // stays open (and at its position) meanwhile.
    const std::string user(passwords.user.value_or(""));
    const std::string owner(passwords.owner.value_or(""));
    return checkTargetPasswords(context, user.c_str(), owner.c_str(), passwords.use128BitKey,
                                passwords.permissions);
}

} // namespace

SavePasswords savePasswordsOf(const SaveRequest& request) {
    SavePasswords passwords;
    passwords.user = passwordField(request.userPassword, sizeof request.userPassword);
    passwords.owner = passwordField(request.ownerPassword, sizeof request.ownerPassword);
    passwords.use128BitKey = request.use128BitKey;
    passwords.permissions =
        static_cast<int32_t>(static_cast<uint32_t>(request.permissions) | kPermissionsAlwaysSet);
    return passwords;
}

Result preparePage(SaveContext& context) {
    SaveRequest& request = *context.request;
    if (context.inputs.compressionKind != kCompressionNone && request.bitsPerPixel == 24) {
        request.flags |= kSaveFlagNativeBgr;
    }
    if (context.inputs.coded != nullptr) {
        prepareCodedPicture(context);
        return kResultOk;
    }
    if (auto r = prepareRows(context); !r.ok()) return r;
    return checkSizes(context);
}

Result createNewTarget(SaveContext& context, const char* fileName, const SavePasswords& passwords) {
    if (fileName == nullptr) {
        return kResultInvalidRequest;
    }
    if (auto r = createNewFile(context, fileName); !r.ok()) return r;
    return setUpEncryptionFor(context, passwords);
}

Result runSaveDriver(SaveContext& context, const SavePasswords& passwords) {
    if (auto r = preparePage(context); !r.ok()) return r;
    const char* fileName = context.request->fileName;
    if (fileName == nullptr) {
        return kResultInvalidRequest;
    }
    if (!openExistingTarget(context).ok()) {
        return createNewTarget(context, fileName, passwords);
    }
    context.newFile = false;
    context.update.pageMode = choosePageMode(context);
    if (context.update.pageMode == kPageModeNewFile) {
        // A new file takes the place of any file.
        return createNewTarget(context, fileName, passwords);
    }
    if (auto r = testOwnFile(context); !r.ok()) return r;
    return setUpEncryptionFor(context, passwords);
}

Result finishNewFile(SaveContext& context) {
    const int32_t length = kernelFileSeek(context.file.handle(), 0, kKernelSeekEnd);
    if (length < 0) {
        return kResultWriteFailed;
    }
    if (auto r = writeLengthField(context, length); !r.ok()) return r;
    return context.newFilePlan.replacement.putInPlace(context.file);
}

Result runFinishingStep(SaveContext& context) {
    if (!context.newFile) {
        return updateExistingTarget(context);
    }
    if (kernelFileSeek(context.file.handle(), 0, kKernelSeekStart) != 0) {
        return kResultWriteFailed;
    }
    if (auto r = writeNewFile(context); !r.ok()) return r;
    return finishNewFile(context);
}
