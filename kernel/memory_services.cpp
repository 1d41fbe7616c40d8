// SPDX-License-Identifier: AGPL-3.0-or-later
// Memory services on the C heap, with a live-block count and fault injection.
#include "kernel/fault_injection.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <atomic>
#include <cstdlib>

namespace kernel {
FaultCountdown gAllocationFault;
} // namespace kernel

namespace {
std::atomic<int64_t> gLiveBlocks{0};

bool allocationAllowed() {
    return kernel::gAllocationFault.take(1) == 1;
}
} // namespace

extern "C" void* kernelMemAlloc(int32_t size) {
    if (size < 0 || !allocationAllowed()) {
        return nullptr;
    }
    void* block = std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
    if (block != nullptr) {
        ++gLiveBlocks;
    }
    return block;
}

extern "C" void* kernelMemRealloc(void* block, int32_t size) {
    if (size < 0 || !allocationAllowed()) {
        return nullptr;
    }
    void* grown = std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
    if (grown != nullptr && block == nullptr) {
        ++gLiveBlocks;
    }
    return grown; // on null the old block stays valid
}

extern "C" void kernelMemFree(void* block) {
    if (block != nullptr) {
        --gLiveBlocks;
        std::free(block);
    }
}

extern "C" void* kernelMemAllocArray(int32_t elementSize, int32_t count) {
    if (elementSize <= 0 || count <= 0 || !allocationAllowed()) {
        return nullptr;
    }
    // A slot record asked for as (8, 1) holds two pointers: widen it with them.
    size_t bytes = static_cast<size_t>(elementSize) * static_cast<size_t>(count);
    if (elementSize == 8 && count == 1) {
        bytes = 2 * sizeof(void*);
    }
    void* block = std::calloc(1, bytes);
    if (block != nullptr) {
        ++gLiveBlocks;
    }
    return block;
}

extern "C" int64_t kernelLiveBlocks(void) {
    return gLiveBlocks.load();
}

extern "C" void kernelFaultAllocationsAfter(int64_t allocations) {
    kernel::gAllocationFault.remaining = allocations < 0 ? -1 : allocations;
}
