// SPDX-License-Identifier: AGPL-3.0-or-later
// Where the content of a PostScript or EPS page goes in the bitmap. The
// bitmap was sized by file information from the document's comments: its
// bounding box or, without one, its medium. The interpreter must then keep
// that size whatever the document asks of the page device, and draw a box
// that does not start at the origin from its lower left corner, as the
// crop of an EPS file does.
#pragma once

#include "dsc/dsc_page_layout.h"
#include <pdffilter/records.h>

#include <cstdint>

struct PostScriptPlacement {
    bool fixMedia = false;   // the device keeps the bitmap's size
    bool moveOrigin = false; // the box's lower left corner is drawn at the bitmap's
    int32_t originX = 0;     // that corner, in points
    int32_t originY = 0;
    [[nodiscard]] bool operator==(const PostScriptPlacement&) const = default;
};

// The placement of a page drawn with pageLayout (dscLayoutOfPage) in a
// file of format, with renderFlags bit 0 (a fixed medium) as given.
[[nodiscard]] PostScriptPlacement placementOfLayout(const DscPageLayout& pageLayout,
                                                    bool fixedMedia, int32_t format);

// Reads the comments of the request's file when its size came from them,
// for the page of the request's FileInfo.
// Nothing changes for a file without DSC comments, one sized by a box at
// the origin, a fixed medium (renderFlags bit 0) with a box, or a file the
// kernel cannot open: those are drawn as they always were.
[[nodiscard]] PostScriptPlacement placePostScriptPage(const LoadRequest* request);
