// SPDX-License-Identifier: AGPL-3.0-or-later
// The seven objects that carry one page (PageGroupObjects,
// base/own_file_format.h), written in the order page, content,
// contentLength, palette, paletteLength, image, imageLength at the current
// file position. New files and update sections both use it.
#pragma once

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Writes the group and records the offsets of its objects. A resolution of
// 0 in the prepared bitmap is taken as 150 and written back. Gives 1 or a
// negative result.
[[nodiscard]] Result writePageGroup(SaveContext& context, const PageGroupObjects& group);

// The media box of the page in whole units: the pixel size, or with the
// save option kSaveOptionPagePoints the size in points at the bitmap's
// resolution, rounded up.
void pageSize(const SaveContext& context, int32_t& width, int32_t& height);
