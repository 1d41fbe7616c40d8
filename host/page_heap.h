// SPDX-License-Identifier: AGPL-3.0-or-later
// The heap of a rendering process. A page is rendered into two page-sized
// rasters, the interpreter's and the kernel bitmap, each touched once; on a
// virtual machine the faults of first touch with 4 KiB pages are a quarter
// of a whole rendering. The interpreter allocates through the C library's
// heap, so that heap is grown once by a large margin and the margin is
// marked for transparent huge pages (a hint: where the system has none, the
// pages are ordinary ones). Called once, at the start of the process that
// renders, before the interpreter is loaded.
//
// Huge pages pay only for large rasters: a raster below
// kHugePageRasterBytes spans a huge page or two, whose rounding adds more
// resident memory than its faults cost (and a range of pages reuses its
// rasters from page to page), so the margin is then left to ordinary pages.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int64_t kHugePageRasterBytes = int64_t{8} << 20;

// rasterBytes: the size of the largest page raster the process will render.
void growHeapForPages(int64_t rasterBytes);

} // namespace host
