// The seven objects that carry one page, numbered from a:
//   a page, a+1 content stream, a+2 its length, a+3 image XObject,
//   a+4 its length, a+5 palette stream, a+6 its length,
// written in the order a, a+1, a+2, a+5, a+6, a+3, a+4 at the current file
// position. New files and update sections both use it.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Writes the group and records the offsets of its objects. A resolution of
// 0 in the prepared bitmap is taken as 150 and written back. Gives 1 or a
// negative result.
[[nodiscard]] Result writePageGroup(SaveContext& context, int32_t firstObject);

// The media box of the page in whole units: the pixel size, or with the
// save option kSaveOptionPagePoints the size in points at the bitmap's
// resolution, rounded up.
void pageSize(const SaveContext& context, int32_t& width, int32_t& height);
