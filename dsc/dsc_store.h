// SPDX-License-Identifier: AGPL-3.0-or-later
// The document's storage: its blocks, the string store, the page array and
// the media array.
#pragma once

#include "dsc/dsc_document.h"

#include <cstddef>
#include <cstdint>

// A block for the document: from allocHook when both allocation hooks are
// set, else from the general heap. Null when memory is short or the size
// cannot be had. dscRelease gives a block back to the heap it came from.
[[nodiscard]] void* dscAllocate(DscDocument* document, size_t size);
void dscRelease(DscDocument* document, void* block);

// Makes the first string block and the page array of kDscPageGrowth
// entries. Gives false when memory is short.
[[nodiscard]] bool dscInitialiseStorage(DscDocument* document);

// Links a new, empty block behind the store's last one. Gives false when
// memory is short.
[[nodiscard]] bool dscAddStringBlock(DscDocument* document);

// A stored copy of n bytes followed by a NUL, or null: when a new block
// cannot be had ("Out of memory\n" is sent) or when n is 4096 or more.
[[nodiscard]] char* storeString(DscDocument* document, const uint8_t* bytes, size_t n);
// The n bytes without their leading blanks, stored and then cut at their
// first CR or LF; null as for storeString.
[[nodiscard]] char* storeText(DscDocument* document, const uint8_t* bytes, size_t n);
// storeString of a NUL-terminated text.
[[nodiscard]] char* storeCopy(DscDocument* document, const char* text);

// Appends a page (label copied, offsets 0, nothing else set). Gives 0, or -1
// when the label cannot be stored or the full array cannot grow; in the
// latter case the page is not added when no room is left for it.
[[nodiscard]] int32_t addPage(DscDocument* document, int32_t ordinal, const char* label);

// Appends a media entry copied from the template (texts stored, numbers as
// they are). Gives 0 or -1.
[[nodiscard]] int32_t addMedia(DscDocument* document, const DscMedia* source);

// The media names every reader knows, ended by a row without a name.
extern const DscMedia knownMedia[];
// The knownMedia row with this name (compared ignoring case), or null.
[[nodiscard]] const DscMedia* knownMediaNamed(const char* name);
