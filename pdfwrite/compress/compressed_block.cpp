// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/kernel_file.h"
#include "base/result.h"
#include "pdfwrite/compress/compressors.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>

// Whatever the block held before is released first, so the memory passed in must not be what it
// already holds.
void CompressedBlock::adoptKernelMemory(void* block, size_t size) {
    reset();
    owner_ = Owner::KernelMemory;
    memory_ = block;
    data_ = static_cast<const uint8_t*>(block);
    size_ = size;
}

// Both values are kept: unlocking and freeing need the handle, while readers need the locked
// address.
void CompressedBlock::adoptGlobalMemory(void* handle, const void* locked, size_t size) {
    reset();
    owner_ = Owner::GlobalMemory;
    memory_ = handle;
    data_ = static_cast<const uint8_t*>(locked);
    size_ = size;
}

void CompressedBlock::borrow(const uint8_t* data, size_t size) {
    reset();
    owner_ = Owner::Borrowed;
    data_ = data;
    size_ = size;
}

// Ends with no owner, so a second call, or the destructor after it, frees nothing twice.
void CompressedBlock::reset() {
    switch (owner_) {
    case Owner::KernelMemory:
        kernelMemFree(memory_);
        break;
    case Owner::GlobalMemory:
        GlobalUnlock(memory_);
        GlobalFree(memory_);
        break;
    case Owner::Borrowed:
    case Owner::None:
        break;
    }
    owner_ = Owner::None;
    memory_ = nullptr;
    data_ = nullptr;
    size_ = 0;
}

Result readWholeFile(const char* name, CompressedBlock& block) {
    KernelFile file = KernelFile::open(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotCreate;
    }
    // Seeking to the end gives the length; the position must then return to 0 or the read would
    // find nothing.
    const int32_t length = kernelFileSeek(file.handle(), 0, kKernelSeekEnd);
    if (length < 0 || kernelFileSeek(file.handle(), 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    void* memory = kernelMemAlloc(length > 0 ? length : 1);
    if (memory == nullptr) {
        return kResultNoMemory;
    }
    // Adopted before the read so that the reset below frees it on a short read.
    block.adoptKernelMemory(memory, static_cast<size_t>(length));
    if (kernelFileRead(file.handle(), memory, length) != length) {
        block.reset();
        return kResultReadFailed;
    }
    return kResultOk;
}
