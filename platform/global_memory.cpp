// SPDX-License-Identifier: AGPL-3.0-or-later
// Global memory: a handle is the address of a small header in front of the
// block, so that every library of the process can lock what another one
// allocated.
#include "platform/win_api.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hands out heap blocks whose handle is the address of the header, not of the data behind it.
// GlobalAlloc fills in the header, GlobalLock counts a lock and gives the data address, and
// GlobalFree takes the handle again, never the data address. The other calls pass their handle
// through blockOf, which turns away null and a header without the expected magic.
struct GlobalBlock {
    uint32_t magic;
    uint32_t lockCount;
    uintptr_t size;
    alignas(16) unsigned char data[1];
};

constexpr uint32_t kGlobalMagic = 0x474c4f42; // "GLOB"

GlobalBlock* blockOf(HGLOBAL memory) {
    auto* block = static_cast<GlobalBlock*>(memory);
    return block != nullptr && block->magic == kGlobalMagic ? block : nullptr;
}

} // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, uintptr_t bytes) {
    const uintptr_t header = offsetof(GlobalBlock, data);
    // Keeps the sum below from wrapping round to a small allocation that size would then
    // overstate.
    if (bytes > UINTPTR_MAX / 2 - header) {
        return nullptr;
    }
    // The data starts at offset 16, so a request for 100 bytes takes 117 from the heap. Without
    // kGmemZeroInit the contents are undefined.
    void* raw = (flags & kGmemZeroInit) != 0 ? std::calloc(1, header + bytes + 1)
                                             : std::malloc(header + bytes + 1);
    if (raw == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<GlobalBlock*>(raw);
    block->magic = kGlobalMagic;
    block->lockCount = 0;
    block->size = bytes;
    return block;
}

extern "C" void* GlobalLock(HGLOBAL memory) {
    GlobalBlock* block = blockOf(memory);
    if (block == nullptr) {
        return nullptr;
    }
    ++block->lockCount;
    return block->data;
}

extern "C" BOOL GlobalUnlock(HGLOBAL memory) {
    GlobalBlock* block = blockOf(memory);
    if (block == nullptr || block->lockCount == 0) {
        return 0;
    }
    --block->lockCount;
    // After two locks the first unlock returns 1 and the second 0, so 0 stands for fully unlocked
    // as well as for failure.
    return block->lockCount != 0;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL memory) {
    GlobalBlock* block = blockOf(memory);
    if (block == nullptr) {
        return memory;
    }
    block->magic = 0;
    std::free(block);
    return nullptr;
}

extern "C" uintptr_t GlobalSize(HGLOBAL memory) {
    GlobalBlock* block = blockOf(memory);
    return block != nullptr ? block->size : 0;
}
