// SPDX-License-Identifier: AGPL-3.0-or-later
// The facts of one page of an existing PDF: page count, size in pixels at a
// resolution, crop offsets, rotation and, for files this filter wrote, the
// depth of the page's image. The document is opened, read and closed within
// the call, unless a hold keeps it open (below).
#pragma once

#include "base/result.h"

#include <cstdint>

struct PdfPageFacts {
    int32_t pageCount = 0; // pages in the document
    float pageWidth = 0;   // pixels at the horizontal resolution
    float pageHeight = 0;  // pixels at the vertical resolution
    // In: kAskImageDepth asks for the depth of the page's image, any other
    // value asks for nothing. Out: the depth found, else unchanged.
    int32_t imageDepth = 0;
    int32_t rotation = 0;  // /Rotate in degrees, 0 to 359
    float cropOffsetY = 0; // lower edge of the crop box, pixels
    float cropOffsetX = 0; // left edge of the crop box, pixels
    // Out, after a document that did not open: it has an /Encrypt
    // dictionary (it needs a password) rather than being damaged.
    bool encrypted = false;
};

inline constexpr int32_t kAskImageDepth = -1;

// Inspects page pageNumber (raised to 1, lowered to the page count) of
// fileName, opened for reading with password (null or "" = none), which
// may be the user or the owner password. With useCropBox the crop box's extents, where not zero,
// replace the MediaBox's; an absent CropBox counts as all zero. Gives
//   1     facts filled;
//   -13   facts or file name missing;
//   -1    the document object cannot be created;
//   -722  a password was given and the encrypted document did not open;
//   -728  the document did not open otherwise (damaged, or encrypted while
//         no password was given), or its page tree gives no page.
[[nodiscard]] Result inspectPdfPage(const char* fileName, PdfPageFacts* facts, int32_t xResolution,
                                    int32_t yResolution, int32_t pageNumber, const char* password,
                                    bool useCropBox);

// While a hold is open on the calling thread, inspectPdfPage keeps the last
// document it opened (by file name and password) and reads the pages asked
// of it later from that document instead of opening the file again: a plan
// that describes every page of a range opens the file once. The document
// is closed when the outermost hold on the thread ends. A file must not be
// rewritten while a hold may keep it; holds nest.
void beginPdfDocumentHold();
void endPdfDocumentHold();
