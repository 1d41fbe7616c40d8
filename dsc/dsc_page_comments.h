// SPDX-License-Identifier: AGPL-3.0-or-later
// Comments about pages and page defaults: the "%%Page:" line, media
// look-ups and the viewing orientation.
#pragma once

#include "dsc/dsc_body_comments.h"
#include "dsc/dsc_document.h"

#include <cstdint>

// "%%Page: label ordinal": adds a page whose begin and end are the line
// start. Gives kDscNext, kDscStop (question 4) or kDscFailed.
[[nodiscard]] int32_t parsePageLine(DscDocument* document);

// "%%PageMedia: name": the declared medium of that name into *target.
[[nodiscard]] int32_t handlePageMedia(DscDocument* document, const DscMedia** target);
// "%%PaperSize: name": a declared medium, else a knownMedia row, into *target.
[[nodiscard]] int32_t handlePaperSize(DscDocument* document, const DscMedia** target);
// "%%ViewingOrientation: a b c d" into *target (released first).
[[nodiscard]] int32_t handleViewingOrientation(DscDocument* document, DscMatrix** target);

// Where the page-level comments are kept: a page's own, or the defaults for
// every page.
struct PageAttributes {
    const DscMedia** media;
    int32_t* orientation;
    DscBoundingBox** boundingBox;
    DscMatrix** viewingOrientation;
};

// "%%PageMedia:", "%%PaperSize:", "%%PageOrientation:", "%%PageBoundingBox:"
// and "%%ViewingOrientation:" (by their action) into attributes; kDscNext for
// any other action.
[[nodiscard]] int32_t handlePageAttribute(DscDocument* document, BodyAction action,
                                          const PageAttributes& attributes);
