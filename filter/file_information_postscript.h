// The size of a PostScript or EPS page from its DSC comments: the US Letter
// page at the request's resolutions unless they give a usable bounding box
// or, without a box, the document's medium.
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>

// Fills totalPages, width and height of the request's FileInfo, selects the
// page and sets format to PostScript. Gives 1, or kResultInvalidRequest for
// a page too large for a bitmap (the default page at the resolutions, or
// the box or medium the comments give), with the refused pixel size left in
// width and height (pdffilter/records.h).
[[nodiscard]] Result measurePostScript(FileInfoRequest* request);
