// SPDX-License-Identifier: AGPL-3.0-or-later
// Shell and system folders: the fonts special folder is the system's font
// folder, the Windows directory the system's shared data folder. An item
// list is a heap copy of the path it names, freed through the allocator.
#include "platform/win_api.h"

#include <cstdlib>
#include <cstring>

namespace {

// Answers folder queries with two fixed paths and supplies the matching allocator.
// SHGetSpecialFolderLocation returns a malloc copy of the fonts path typed as an ITEMIDLIST,
// SHGetPathFromIDListA reads it back as text, and the caller releases it through Free in the table
// that SHGetMalloc gives. The copy and the table must therefore stay on the same heap.
constexpr const char kFontsFolder[] = "/usr/share/fonts";
constexpr const char kSystemFolder[] = "/usr/share";

HRESULT allocatorQueryInterface(IMalloc*, const void*, void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return kEFail;
}
// The allocator is one process-wide object: counting is not needed.
uint32_t allocatorAddRef(IMalloc*) {
    return 1;
}
uint32_t allocatorRelease(IMalloc*) {
    return 1;
}
void* allocatorAlloc(IMalloc*, uintptr_t bytes) {
    return std::malloc(bytes);
}
void* allocatorRealloc(IMalloc*, void* block, uintptr_t bytes) {
    return std::realloc(block, bytes);
}
void allocatorFree(IMalloc*, void* block) {
    std::free(block);
}
uintptr_t allocatorGetSize(IMalloc*, void*) {
    return static_cast<uintptr_t>(-1);
}
// In COM, -1 means the allocator cannot tell whether the block is its own.
int32_t allocatorDidAlloc(IMalloc*, void*) {
    return -1;
}
void allocatorHeapMinimize(IMalloc*) {}

// Filled by position, so the order must match IMallocVtbl; swapping AddRef and Release would still
// compile.
constexpr IMallocVtbl kAllocatorTable = {
    allocatorQueryInterface, allocatorAddRef,   allocatorRelease,
    allocatorAlloc,          allocatorRealloc,  allocatorFree,
    allocatorGetSize,        allocatorDidAlloc, allocatorHeapMinimize,
};
IMalloc gAllocator = {&kAllocatorTable};

} // namespace

extern "C" HRESULT SHGetSpecialFolderLocation(HWND, int folder, ITEMIDLIST** list) {
    if (list == nullptr) {
        return kEFail;
    }
    *list = nullptr;
    if (folder != kCsidlFonts) {
        return kEFail;
    }
    // sizeof counts the closing zero, 17 bytes for 16 characters, and SHGetPathFromIDListA relies
    // on that zero.
    char* copy = static_cast<char*>(std::malloc(sizeof kFontsFolder));
    if (copy == nullptr) {
        return kEFail;
    }
    std::memcpy(copy, kFontsFolder, sizeof kFontsFolder);
    *list = reinterpret_cast<ITEMIDLIST*>(copy);
    return kSOk;
}

extern "C" BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, char* path) {
    if (list == nullptr || path == nullptr) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(list);
    const size_t length = std::strlen(text);
    // The longest path that fits has 259 characters plus the zero; a longer one leaves an empty
    // string in path.
    if (length >= static_cast<size_t>(kMaxPath)) {
        path[0] = '\0';
        return 0;
    }
    std::memcpy(path, text, length + 1);
    return 1;
}

extern "C" HRESULT SHGetMalloc(IMalloc** allocator) {
    if (allocator == nullptr) {
        return kEFail;
    }
    *allocator = &gAllocator;
    return kSOk;
}

extern "C" UINT GetWindowsDirectoryA(char* buffer, UINT size) {
    // Counts the zero: a buffer of 11 is filled and 10 returned, while a smaller one is left
    // untouched and 11 returned.
    const UINT needed = sizeof kSystemFolder;
    if (buffer == nullptr || size < needed) {
        return needed;
    }
    std::memcpy(buffer, kSystemFolder, needed);
    return needed - 1;
}
