// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/page_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace host {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// Room for the rasters of a letter page at 300 dpi, 32 bits per pixel,
// twice over, with the interpreter's own working memory.
constexpr size_t kMargin = size_t{256} << 20;

} // namespace

void growHeapForPages(int64_t rasterBytes) {
    // Page rasters come from the heap rather than from mappings of their
    // own (up to the C library's cap on this threshold; larger blocks are
    // still mapped), and what is freed stays in the heap.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * 1024 * 1024 * sizeof(long)));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kMargin));
    mallopt(M_TOP_PAD, static_cast<int>(kMargin));
    // One block larger than what the heap has left makes it grow by the
    // margin now; freeing it leaves the margin in place.
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile grow = std::malloc(1 << 20); // volatile: kept by the compiler
    std::free(grow);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    if (before == UINTPTR_MAX || after == UINTPTR_MAX) {
        return; // the heap cannot grow by moving the break
    }
    const uintptr_t first = (before + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = after & ~(kHugePage - 1);
    if (last > first && rasterBytes >= kHugePageRasterBytes) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

} // namespace host
