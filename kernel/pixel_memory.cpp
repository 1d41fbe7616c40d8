// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace kernel {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Under AddressSanitizer every block comes from the heap, where overruns
// are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
// Every block is preceded by its header, kept at a distance that leaves
// the pixels aligned for any access the row services make.
constexpr size_t kHeaderSpace = 64;

struct BlockHeader {
    void* mapping;   // start of the mapping, or null for a heap block
    size_t length;   // length of the mapping
    void* heapBlock; // the heap block (heap blocks only)
};
static_assert(sizeof(BlockHeader) <= kHeaderSpace);

BlockHeader* headerOf(uint8_t* pixels) {
    return reinterpret_cast<BlockHeader*>(pixels - kHeaderSpace);
}

uint8_t* mapHuge(size_t bytes) {
    // Room for the header in front of the first 2 MiB boundary.
    if (bytes > SIZE_MAX - 2 * kHugePage) {
        return nullptr;
    }
    const size_t length = bytes + kHugePage + kHeaderSpace;
    void* mapping =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapping) + kHeaderSpace;
    auto* pixels = reinterpret_cast<uint8_t*>((start + kHugePage - 1) & ~(kHugePage - 1));
    madvise(pixels, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
    *headerOf(pixels) = BlockHeader{mapping, length, nullptr};
    return pixels;
}

} // namespace

uint8_t* allocatePixels(size_t bytes, bool zeroed) {
    if (kMapLargeBlocks && bytes >= kHugePage) {
        return mapHuge(bytes);
    }
    void* block = zeroed ? std::calloc(1, bytes + kHeaderSpace) : std::malloc(bytes + kHeaderSpace);
    if (block == nullptr) {
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(block) + kHeaderSpace;
    *headerOf(pixels) = BlockHeader{nullptr, 0, block};
    return pixels;
}

void freePixels(uint8_t* pixels) {
    if (pixels == nullptr) {
        return;
    }
    const BlockHeader header = *headerOf(pixels);
    if (header.mapping != nullptr) {
        munmap(header.mapping, header.length);
    } else {
        std::free(header.heapBlock);
    }
}

} // namespace kernel
