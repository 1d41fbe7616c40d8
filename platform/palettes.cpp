// SPDX-License-Identifier: AGPL-3.0-or-later
// GDI palettes: a handle owns a copy of the logical palette's entries.
#include "platform/win_api.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Keeps palettes as heap objects behind opaque handles. CreatePalette copies the caller's entries,
// GetPaletteEntries copies them out again, and DeleteObject ends the object's life. Handles are
// checked through magic in paletteOf, so DeleteObject handles palettes and no other kind of
// object.
struct PaletteObject {
    uint32_t magic;
    std::vector<PALETTEENTRY> entries;
};

constexpr uint32_t kPaletteMagic = 0x50414c31; // "PAL1"

PaletteObject* paletteOf(HPALETTE handle) {
    auto* palette = static_cast<PaletteObject*>(handle);
    return palette != nullptr && palette->magic == kPaletteMagic ? palette : nullptr;
}

} // namespace

extern "C" HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        return nullptr;
    }
    auto* object = new (std::nothrow) PaletteObject{kPaletteMagic, {}};
    if (object == nullptr) {
        return nullptr;
    }
    // An exception must not leave an extern "C" call, so a failed vector allocation becomes a null
    // handle once the object is freed.
    try {
        object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    } catch (...) {
        delete object;
        return nullptr;
    }
    return object;
}

extern "C" UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
    PaletteObject* palette = paletteOf(handle);
    if (palette == nullptr) {
        return 0;
    }
    const size_t size = palette->entries.size();
    // Null entries asks for the palette's size; start and count are then ignored.
    if (entries == nullptr) {
        return static_cast<UINT>(size);
    }
    if (start >= size) {
        return 0;
    }
    // The subtraction cannot wrap after the check above, while start + count could. With 256
    // entries, start 250 and count 10 give 6.
    const size_t n = count < size - start ? count : size - start;
    std::memcpy(entries, palette->entries.data() + start, n * sizeof(PALETTEENTRY));
    return static_cast<UINT>(n);
}

extern "C" BOOL DeleteObject(HGDIOBJ object) {
    PaletteObject* palette = paletteOf(object);
    if (palette == nullptr) {
        return 0;
    }
    palette->magic = 0;
    delete palette;
    return 1;
}
