// SPDX-License-Identifier: AGPL-3.0-or-later
// Comment handlers shared by the header, the defaults, the pages and the
// trailer. Values are read from the current line from valuePos on (after
// the keyword, or after "%%+" on a continuation line). Each gives kDscNext,
// kDscStop or kDscFailed (a value could not be stored).
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

// "%%Pages:": pagesDeclared, and pageOrder from a second number.
[[nodiscard]] int32_t handlePages(DscDocument* document, uint32_t valuePos);
// A bounding box of four rounded numbers into *target (released first).
[[nodiscard]] int32_t handleBoundingBox(DscDocument* document, DscBoundingBox** target,
                                        uint32_t valuePos);
// "Portrait" (1) or "Landscape" (2) into *target.
[[nodiscard]] int32_t handleOrientation(DscDocument* document, int32_t* target, uint32_t valuePos);
// "Ascend", "Descend" or "Special" into pageOrder.
[[nodiscard]] int32_t handlePageOrder(DscDocument* document, uint32_t valuePos);
// One medium: name, width, height, weight, colour and type.
[[nodiscard]] int32_t handleDocumentMedia(DscDocument* document, uint32_t valuePos);

// The current line's bytes from valuePos to its end (none past the end).
struct DscValueText {
    const uint8_t* bytes;
    uint32_t length;
};
[[nodiscard]] DscValueText valueText(const DscDocument* document, uint32_t valuePos);
