// SPDX-License-Identifier: AGPL-3.0-or-later
// Blocks of a document and its string store.
#include "dsc/dsc_store.h"
#include "dsc/dsc_messages.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every block carries a small prefix that records which heap it came from,
// so that setting the hooks later never sends a heap block to freeHook.
struct alignas(std::max_align_t) BlockPrefix {
    // 1 when allocHook supplied the block, 0 when malloc did; dscRelease reads it to choose how
    // the block goes back.
    uint32_t fromHook;
};

DscStringBlock* newStringBlock(DscDocument* document) {
    auto* block = static_cast<DscStringBlock*>(dscAllocate(document, sizeof(DscStringBlock)));
    if (block == nullptr) {
        return nullptr;
    }
    // The block header and its characters are separate allocations, so when the second fails the
    // first is given back before null is returned.
    block->data = static_cast<char*>(dscAllocate(document, kDscStringBlockSize));
    if (block->data == nullptr) {
        dscRelease(document, block);
        return nullptr;
    }
    block->used = 0;
    block->size = kDscStringBlockSize;
    block->next = nullptr;
    return block;
}

} // namespace

bool dscAddStringBlock(DscDocument* document) {
    DscStringBlock* fresh = newStringBlock(document);
    if (fresh == nullptr) {
        return false;
    }
    if (document->storeLast == nullptr) {
        document->storeFirst = fresh;
    } else {
        document->storeLast->next = fresh;
    }
    document->storeLast = fresh;
    return true;
}

void* dscAllocate(DscDocument* document, size_t size) {
    // Adding the prefix to a size near SIZE_MAX would wrap round to a tiny request, so such a size
    // gives null first.
    if (size > SIZE_MAX - sizeof(BlockPrefix)) {
        return nullptr;
    }
    const bool useHook = document->allocHook != nullptr && document->freeHook != nullptr;
    void* raw = useHook ? document->allocHook(document->memoryContext, size + sizeof(BlockPrefix))
                        : std::malloc(size + sizeof(BlockPrefix));
    if (raw == nullptr) {
        return nullptr;
    }
    auto* prefix = static_cast<BlockPrefix*>(raw);
    prefix->fromHook = useHook ? 1 : 0;
    // The caller sees only the bytes behind the prefix; dscRelease steps back by the same one
    // prefix, so it may be given only pointers that came from here.
    return prefix + 1;
}

void dscRelease(DscDocument* document, void* block) {
    if (block == nullptr) {
        return;
    }
    BlockPrefix* prefix = static_cast<BlockPrefix*>(block) - 1;
    if (prefix->fromHook != 0 && document->freeHook != nullptr) {
        document->freeHook(document->memoryContext, prefix);
    } else {
        std::free(prefix);
    }
}

char* storeString(DscDocument* document, const uint8_t* bytes, size_t n) {
    DscStringBlock* block = document->storeLast;
    // True when the string and its NUL do not fit: with 4000 of 4096 bytes used, n = 95 fills the
    // block exactly, while n = 96 needs a new one.
    const auto needed = [&](const DscStringBlock* b) {
        return static_cast<size_t>(b->used) + n + 1 > static_cast<size_t>(b->size);
    };
    if (block == nullptr || needed(block)) {
        if (!dscAddStringBlock(document)) {
            sendMessage(document, "Out of memory\n");
            return nullptr;
        }
        // Strings go only into the last block, so room left in the earlier one stays unused.
        block = document->storeLast;
    }
    if (needed(block)) {
        return nullptr; // 4096 bytes or more never fit in one block
    }
    char* copy = block->data + block->used;
    if (n > 0) {
        std::memcpy(copy, bytes, n);
    }
    copy[n] = '\0';
    block->used += static_cast<int32_t>(n + 1);
    return copy;
}

char* storeText(DscDocument* document, const uint8_t* bytes, size_t n) {
    size_t start = 0;
    while (start < n && (bytes[start] == ' ' || bytes[start] == '\t')) {
        ++start;
    }
    // The whole rest is stored before the cut below, so bytes behind a line end count towards the
    // block's limit and keep their place in it.
    char* copy = storeString(document, bytes + start, n - start);
    if (copy != nullptr) {
        copy[std::strcspn(copy, "\r\n")] = '\0';
    }
    return copy;
}

char* storeCopy(DscDocument* document, const char* text) {
    return storeString(document, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
