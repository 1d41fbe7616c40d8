// SPDX-License-Identifier: AGPL-3.0-or-later
// What the DSC comments of a PostScript or EPS file say about its pages'
// size and place, as file information and the load path both need it: the
// declared page count, the document bounding box and the document's medium,
// with values that the header defers to the trailer read from the trailer.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>
#include <vector>

// What one page's own comments say of its size: the medium its
// "%%PageMedia:" (or "%%PaperSize:") names, and its "%%PageBoundingBox:".
struct DscPageExtent {
    bool hasMedia = false;
    float mediaWidth = 0;  // points
    float mediaHeight = 0; //
    bool hasBoundingBox = false;
    DscBoundingBox box{}; // points
};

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
    // A document of more than one page (or of a count left open) is parsed
    // whole, and pages holds each "%%Page:" section's own size, in the
    // order met; a one-page document keeps the bounded read.
    bool pagesRead = false;
    std::vector<DscPageExtent> pages;
};

// Scans the first five 1024-byte blocks of the file (dscScanFile), and the
// trailer at its end when the header defers "%%Pages:" or "%%BoundingBox:"
// to it. A file whose comments cannot be scanned gives scanned false; a
// trailer that cannot be read leaves the deferred values unset.
// A DSC document of more than one page declared, or of a count left open,
// is then parsed whole (dscScanWholeFileInBlocksOf) for its pages' own
// sizes.
[[nodiscard]] DscPageLayout dscReadPageLayout(int32_t fileHandle);

// The layout that page (1-based) is drawn with: the document's, unless the
// page's own comments give its size. A page's medium comes first: the
// interpreter draws the page on the medium its setup asks for, and a
// generator's "%%PageBoundingBox:" may be the box of the ink alone. Without
// a medium the page's bounding box replaces the document's. The comments
// of a page the parse did not meet leave the document's layout.
[[nodiscard]] DscPageLayout dscLayoutOfPage(const DscPageLayout& layout, int32_t page);
