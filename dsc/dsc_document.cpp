// SPDX-License-Identifier: AGPL-3.0-or-later
// Creating, clearing and destroying a document; its page and media arrays.
#include "dsc/dsc_messages.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Rows are never written: the texts are literals seen through const char*.
constexpr DscMedia knownRow(const char* name, float width, float height) {
    return DscMedia{name, width, height, 0.0f, nullptr, nullptr, nullptr};
}

// Allocates an array of count entries of size bytes each, or null when the
// byte count does not fit.
void* allocateArray(DscDocument* document, size_t count, size_t size) {
    // Dividing first keeps count * size from wrapping to a small number; the test for size 0 keeps
    // the division itself defined.
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    return dscAllocate(document, count * size);
}

// Enlarges the page array to pageCount + kDscPageGrowth entries.
bool growPages(DscDocument* document) {
    // The sum is formed in size_t, so where that is wider than 32 bits it can't wrap before the
    // range check. An empty array gets 128 entries, and one holding 128 pages gets 256.
    const size_t capacity = static_cast<size_t>(document->pageCount) + kDscPageGrowth;
    if (capacity > UINT32_MAX) {
        return false;
    }
    auto* pages = static_cast<DscPage*>(allocateArray(document, capacity, sizeof(DscPage)));
    if (pages == nullptr) {
        return false;
    }
    // On the first call pages may be null, and memcpy must not be given a null source even for
    // zero bytes.
    if (document->pageCount > 0) {
        std::memcpy(pages, document->pages, document->pageCount * sizeof(DscPage));
    }
    // The old array goes only after the copy, so a failed allocation leaves the pages as they
    // were. A success moves them, and pointers to earlier entries no longer hold.
    dscRelease(document, document->pages);
    document->pages = pages;
    document->pageCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Clears the record's fields, keeping callerData, the hooks, the parse
// choice, buffer and keywordLine.
void clearFields(DscDocument* document) {
    // Everything not copied below becomes zero or null, so a new field that must survive a reset
    // has to be added here. Owned pointers are dropped without being released; dscReset releases
    // them beforehand.
    DscDocument kept{};
    kept.callerData = document->callerData;
    kept.allocHook = document->allocHook;
    kept.freeHook = document->freeHook;
    kept.memoryContext = document->memoryContext;
    kept.messageHook = document->messageHook;
    kept.decisionHook = document->decisionHook;
    kept.readPastEndComments = document->readPastEndComments;
    std::memcpy(kept.buffer, document->buffer, sizeof kept.buffer);
    std::memcpy(kept.keywordLine, document->keywordLine, sizeof kept.keywordLine);
    kept.lineNumber = 1;
    *document = kept;
}

} // namespace

// The row with a null name ends the table for knownMediaNamed and has to stay last.
const DscMedia knownMedia[] = {
    knownRow("11x17", 792, 1224),  knownRow("A3", 842, 1190),    knownRow("A4", 595, 842),
    knownRow("A5", 421, 595),      knownRow("B4", 709, 1002),    knownRow("B5", 501, 709),
    knownRow("Ledger", 1224, 792), knownRow("Legal", 612, 1008), knownRow("Letter", 612, 792),
    knownRow("Note", 612, 792),    knownRow(nullptr, 0, 0),
};

const DscMedia* knownMediaNamed(const char* name) {
    for (const DscMedia* row = knownMedia; row->name != nullptr; ++row) {
        if (equalsNoCase(row->name, name)) {
            return row;
        }
    }
    return nullptr;
}

// Expects a record that dscReset has just cleared. On failure, whatever was already allocated
// stays in the record for dscReset or dscDestroy to release.
bool dscInitialiseStorage(DscDocument* document) {
    if (!dscAddStringBlock(document)) {
        return false;
    }
    document->pageCount = 0;
    document->line = nullptr;
    document->bufferFill = 0;
    document->readPos = 0;
    return growPages(document);
}

DscDocument* dscCreate(uintptr_t callerData) {
    // Zeroed memory lets dscReset run on the new record: its counts are 0 and its pointers null.
    // The record comes from calloc rather than the hooks, which are not set yet, and dscDestroy
    // matches that with free.
    auto* document = static_cast<DscDocument*>(std::calloc(1, sizeof(DscDocument)));
    if (document == nullptr) {
        return nullptr;
    }
    document->callerData = callerData;
    dscReset(document);
    if (!dscInitialiseStorage(document)) {
        dscDestroy(document);
        return nullptr;
    }
    return document;
}

// Owned members go before the arrays that lead to them. Labels and other texts go with their
// string blocks, and the media references of pages are left alone because they are not owned.
// Afterwards there is no string block or page array until dscInitialiseStorage runs again.
void dscReset(DscDocument* document) {
    if (document == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < document->pageCount; ++i) {
        dscRelease(document, document->pages[i].boundingBox);
        dscRelease(document, document->pages[i].viewingOrientation);
    }
    dscRelease(document, document->pages);
    dscRelease(document, document->viewingOrientation);
    for (uint32_t i = 0; i < document->mediaCount; ++i) {
        if (document->media[i] != nullptr) {
            dscRelease(document, document->media[i]->mediaBox);
            dscRelease(document, document->media[i]);
        }
    }
    dscRelease(document, document->media);
    dscRelease(document, document->boundingBox);
    dscRelease(document, document->defaultPageBoundingBox);
    dscRelease(document, document->dosEpsHeader);
    DscStringBlock* block = document->storeFirst;
    while (block != nullptr) {
        // The link is read before the block that holds it is released.
        DscStringBlock* next = block->next;
        dscRelease(document, block->data);
        dscRelease(document, block);
        block = next;
    }
    clearFields(document);
}

void dscDestroy(DscDocument* document) {
    if (document == nullptr) {
        return;
    }
    dscReset(document);
    std::free(document);
}

// Gives 0, or -1 when memory ran out. After -1 the page may still have been added, without its
// label or without room for the next one.
int32_t addPage(DscDocument* document, int32_t ordinal, const char* label) {
    // Normally there is room, because the previous call grew a full array; this tries again if
    // that growth failed.
    if (document->pageCount >= document->pageCapacity && !growPages(document)) {
        return -1;
    }
    DscPage& page = document->pages[document->pageCount];
    // growPages does not clear new entries, and dscReset will release this page's pointers, so
    // they must start as null.
    page = DscPage{};
    page.ordinal = ordinal;
    page.label = label != nullptr ? storeCopy(document, label) : nullptr;
    ++document->pageCount;
    int32_t result = label != nullptr && page.label == nullptr ? -1 : 0;
    // Grows as soon as the array is full, so an entry past the last page exists: the 128th page
    // raises the capacity from 128 to 256. The array may move here, so page must not be used
    // afterwards.
    if (document->pageCount == document->pageCapacity && !growPages(document)) {
        result = -1;
    }
    return result;
}

// The array holds pointers and grows by one each call, so a reference to an earlier medium stays
// valid when the array moves.
int32_t addMedia(DscDocument* document, const DscMedia* source) {
    const size_t count = static_cast<size_t>(document->mediaCount) + 1;
    if (count > UINT32_MAX) {
        return -1;
    }
    auto* array = static_cast<DscMedia**>(allocateArray(document, count, sizeof(DscMedia*)));
    if (array == nullptr) {
        return -1;
    }
    if (document->mediaCount > 0) {
        std::memcpy(array, document->media, document->mediaCount * sizeof(DscMedia*));
    }
    dscRelease(document, document->media);
    // If the entry can't be allocated, the longer array stays with its last slot unset, but
    // mediaCount does not cover that slot.
    document->media = array;
    auto* entry = static_cast<DscMedia*>(dscAllocate(document, sizeof(DscMedia)));
    if (entry == nullptr) {
        return -1;
    }
    *entry = DscMedia{nullptr, 595.0f, 842.0f, 80.0f, nullptr, nullptr, nullptr};
    // The entry is counted before its texts are copied, so after a later failure dscReset still
    // finds and releases it.
    array[document->mediaCount] = entry;
    ++document->mediaCount;
    entry->width = source->width;
    entry->height = source->height;
    entry->weight = source->weight;
    int32_t result = 0;
    // The source texts may be local buffers, as in handleDocumentMedia, so the entry needs its own
    // copies. A failed copy leaves that text null and the others are still tried.
    const auto copyText = [&](const char* text, const char** into) {
        if (text != nullptr) {
            *into = storeCopy(document, text);
            if (*into == nullptr) {
                result = -1;
            }
        }
    };
    copyText(source->name, &entry->name);
    copyText(source->colour, &entry->colour);
    copyText(source->type, &entry->type);
    // The box is duplicated because the entry owns its mediaBox and dscReset releases it.
    if (source->mediaBox != nullptr) {
        auto* box = static_cast<DscBoundingBox*>(dscAllocate(document, sizeof(DscBoundingBox)));
        if (box == nullptr) {
            return -1;
        }
        *box = *source->mediaBox;
        entry->mediaBox = box;
    }
    return result;
}
