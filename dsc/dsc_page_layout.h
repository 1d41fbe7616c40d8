// What the DSC comments of a PostScript or EPS file say about its pages'
// size and place, as file information and the load path both need it: the
// declared page count, the document bounding box and the document's medium,
// with values that the header defers to the trailer read from the trailer.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

struct DscPageLayout {
    bool scanned = false; // the DSC scan ran to its end
    bool isDsc = false;
    int32_t pagesDeclared = 0; // 0 when not given
    bool hasBoundingBox = false;
    DscBoundingBox box{}; // points
    // The medium: the one "%%PageMedia:" names in the defaults, else the
    // first "%%DocumentMedia:" entry.
    bool hasMedia = false;
    float mediaWidth = 0;  // points
    float mediaHeight = 0; //
};

// Scans the first five 1024-byte blocks of the file (dscScanFile), and the
// trailer at its end when the header defers "%%Pages:" or "%%BoundingBox:"
// to it. A file whose comments cannot be scanned gives scanned false; a
// trailer that cannot be read leaves the deferred values unset.
[[nodiscard]] DscPageLayout dscReadPageLayout(int32_t fileHandle);
