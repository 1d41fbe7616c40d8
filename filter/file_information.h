// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo's work: recognise a file and fill the kernel's FileInfo with its
// format, page count, the page to load, that page's pixel size at the
// request's resolution, the depth it loads in and its image size.
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>

// The depth a page loads in when neither the request nor the file decides.
inline constexpr int32_t kDefaultBitsPerPixel = 24;

// Gives 1, or the first failure of the steps (0 or negative): the temporary
// copy of redirected input (0, -1, -7, -10, -13), the first read (-7), the
// raster-procedure and signature tests (-9, -7), and for PDF the page
// inspection (-13, -1, -722, -728) or a page whose pixel size or image size
// does not fit (-13; for PostScript and EPS with the refused size left in
// the FileInfo, pdffilter/records.h). A temporary copy never
// outlives the call.
[[nodiscard]] Result fileInformation(FileInfoRequest* request);

// Page selection: the FileOptions page number clamped into 1..totalPages,
// written back into FileOptions and stored as FileInfo's pageNumber.
void selectPage(FileInfoRequest* request, FileInfo* info);

// The loaded depth for the image depth found in a PDF this filter wrote
// (1, 2, 4, 8, 24 give 1, 4, 4, 8, 24); 0 for any other value.
[[nodiscard]] int32_t depthForImageDepth(int32_t imageDepth);
