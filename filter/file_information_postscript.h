// The size of a PostScript or EPS page from its DSC header: the US Letter
// page at the request's resolutions unless the header gives a usable
// bounding box.
#pragma once

#include "filter/abi/records.h"
#include "filter/abi/result.h"

#include <cstdint>

// Fills totalPages, width and height of the request's FileInfo, selects the
// page and sets format to PostScript. Gives 1, or kResultInvalidRequest
// when the resolutions make even the default page too large for 32 bits.
[[nodiscard]] Result measurePostScript(FileInfoRequest* request);
