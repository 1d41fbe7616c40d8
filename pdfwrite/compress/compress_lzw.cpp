// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "pdfwrite/compress/compressors.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>

// Has the bitmap coded into a global memory handle and passes that handle to the block without
// copying the bytes. Until the block adopts it, each failing return has to free the handle itself.
Result compressLzw(SaveContext& context, CompressedBlock& block) {
    SaveRequest& request = *context.request;
    if (request.saveMemory == nullptr) {
        return kResultInvalidRequest;
    }
    if (request.bitmap->rowOrder != 1) {
        if (auto r = Result(
                kernelBitmapSetRowOrder(nullptr, request.bitmap, kKernelBitmapRecordSize, 1));
            !r.ok())
            return r;
    }
    void* handle = nullptr;
    int32_t size = 0;
    const Result result = Result::fromCode(request.saveMemory(
        &handle, request.bitmap, kLzwCode, request.bitsPerPixel, request.qualityFactor, &size, 0));
    if (!result.ok()) {
        // A failed call may still have set the handle.
        if (handle != nullptr) {
            GlobalFree(handle);
        }
        return result;
    }
    const void* locked = handle != nullptr ? GlobalLock(handle) : nullptr;
    // The reported size is checked against the real allocation, which Windows may round up, so a
    // smaller size is accepted and a larger one is not.
    if (locked == nullptr || size < 0 || static_cast<uintptr_t>(size) > GlobalSize(handle)) {
        if (handle != nullptr) {
            GlobalFree(handle);
        }
        return kResultNoMemory;
    }
    block.adoptGlobalMemory(handle, locked, static_cast<size_t>(size));
    return result;
}
