// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "pdfwrite/compress/companion_library.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/compress/temporary_file.h"
#include "pdfwrite/stream/pdf_output.h"
#include <pdffilter/kernel_services.h>

namespace {

// Any kind other than the two G3 ones gets the G4 code, 68; no kind is refused here.
int32_t faxCodeOf(int32_t compressionKind) {
    switch (compressionKind) {
    case kCompressionFaxG3:
        return kFaxCodeG3;
    case kCompressionFaxG3D2:
        return kFaxCodeG3D2;
    default:
        return kFaxCodeG4;
    }
}

// Reads back the count bytes from start and leaves the position at start.
Result readBack(SaveContext& context, int32_t start, int64_t count, CompressedBlock& block) {
    // The kernel's allocation and read sizes are 32-bit, so a larger count must be turned away
    // before the cast below.
    if (count > INT32_MAX) {
        return kResultNoMemory;
    }
    const auto n = static_cast<int32_t>(count);
    // Zero bytes still ask for one, so that null can only mean failure; the block's size stays 0.
    void* memory = kernelMemAlloc(n > 0 ? n : 1);
    if (memory == nullptr) {
        return kResultNoMemory;
    }
    // The block owns the memory before the read, so the reset on a failed seek or read also frees
    // it.
    block.adoptKernelMemory(memory, static_cast<size_t>(n));
    if (kernelFileSeek(context.file.handle(), start, kKernelSeekStart) != start ||
        kernelFileRead(context.file.handle(), memory, n) != n ||
        kernelFileSeek(context.file.handle(), start, kKernelSeekStart) != start) {
        block.reset();
        return kResultReadFailed;
    }
    return kResultOk;
}

// The library writes straight into the target file, and the byte count comes from the file
// position before and after: 1000 before and 5200 after give 4200. Bytes are read back into memory
// only when asked for.
Result faxThroughLibrary(SaveContext& context, bool bytesWanted, int64_t& count,
                         CompressedBlock& block) {
    SaveRequest& request = *context.request;
    const int32_t start = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (start < 0) {
        return kResultReadFailed;
    }
    Result result = kResultOk;
    {
        // The library is unloaded at the end of this scope, before the result is judged.
        CompanionLibrary library(kFaxLibraryName);
        const auto saveRawFax = library.entry<QSaveRawFaxFunction>("Q_SaveRawFax");
        if (saveRawFax == nullptr) {
            return kResultNoFaxLibrary;
        }
        result = Result::fromCode(
            saveRawFax(&request, context.file.handle(), request.bitmap, request.bitsPerPixel,
                       faxCodeOf(context.inputs.compressionKind), request.flags,
                       request.conversionValueA, request.conversionValueB, 0, 0, 0, 0));
    }
    if (!result.ok()) {
        return result;
    }
    const int32_t end = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (end < start) {
        return kResultReadFailed;
    }
    // The limit is held against the end position in the file, not against this image's count, and
    // the data has been written by then.
    if (end > context.inputs.fileSizeLimit) {
        context.sizeLimitReached = true;
        return kResultInvalidRequest;
    }
    count = end - start;
    return bytesWanted ? readBack(context, start, count, block) : kResultOk;
}

// Works in the opposite order to the library path: the kernel codes into a temporary file, that
// file is read into the block, and the block is then written to the target. The block is therefore
// filled even when the caller doesn't want the bytes, and is emptied again at the end.
Result faxThroughKernel(SaveContext& context, bool bytesWanted, int64_t& count,
                        CompressedBlock& block) {
    SaveRequest& request = *context.request;
    if (request.saveFile == nullptr) {
        return kResultInvalidRequest;
    }
    // Must live until the file has been read back, since its destructor deletes the file.
    TemporaryFile temporary;
    if (auto r = temporary.create("fax"); !r.ok()) return r;
    if (auto r = Result::fromCode(request.saveFile(temporary.name(), request.bitmap,
                                                   faxCodeOf(context.inputs.compressionKind), 0,
                                                   request.qualityFactor, 1, 0, 0, 0));
        !r.ok())
        return r;
    if (auto r = readWholeFile(temporary.name(), block); !r.ok()) return r;
    if (auto r = writeBytes(context, block.data(), block.size()); !r.ok()) return r;
    count = static_cast<int64_t>(block.size());
    if (!bytesWanted) {
        block.reset();
        return kResultOk;
    }
    // Steps back over what was just written, as the library path does through readBack: 500 bytes
    // written at 2000 leave the position at 2500, and the seek returns it to 2000.
    return kernelFileSeek(context.file.handle(), -static_cast<int32_t>(count),
                          kKernelSeekCurrent) >= 0
               ? kResultOk
               : kResultReadFailed;
}

} // namespace

// Without save options the library path is taken.
Result compressFax(SaveContext& context, bool bytesWanted, int64_t& count, CompressedBlock& block) {
    const FileOptions* options = context.request->saveOptions;
    const bool kernelPath = options != nullptr && (options->flags & kSaveOptionKernelCompress) != 0;
    return kernelPath ? faxThroughKernel(context, bytesWanted, count, block)
                      : faxThroughLibrary(context, bytesWanted, count, block);
}
