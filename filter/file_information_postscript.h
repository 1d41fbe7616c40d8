// SPDX-License-Identifier: AGPL-3.0-or-later
// The size of a PostScript or EPS page from its DSC comments: the US Letter
// page at the request's resolutions unless they give a usable bounding box
// or, without a box, the document's medium.
#pragma once

#include "base/result.h"
#include "dsc/dsc_page_layout.h"
#include <pdffilter/records.h>

#include <cstdint>

// Fills totalPages, width and height of the request's FileInfo, selects the
// page and sets format to PostScript. Gives 1, or kResultInvalidRequest for
// a page too large for a bitmap (the default page at the resolutions, or
// the box or medium the comments give), with the refused pixel size left in
// width and height (pdffilter/records.h).
// The page measured is the FileOptions page number clamped into the
// document's pages; a page whose own comments give its size
// (dscLayoutOfPage) has that size. An EPS file (eps) loaded without a fixed
// medium is measured as the interpreter crops it: by its box as written.
[[nodiscard]] Result measurePostScript(FileInfoRequest* request, bool eps);

// The same measurement of page (clamped into the document's pages) from a
// layout read once: fills totalPages, width and height only.
[[nodiscard]] Result measurePostScriptPage(const DscPageLayout& layout, int32_t page, bool eps,
                                           const RenderOptions& options, FileInfo* info);
