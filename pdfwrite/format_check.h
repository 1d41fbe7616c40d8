// SPDX-License-Identifier: AGPL-3.0-or-later
// Which PDF variants the writer can produce: the request's format code and
// depth choose the compression, the save options choose the text encoding.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"
#include <pdffilter/format_codes.h>

#include <cstdint>

// Sets compressionKind and jpegSubformat from the request's format and
// bitsPerPixel, and asciiEncoding from the save options' flags (both text
// bits set keep ASCII85). Gives 1, or kResultInvalidRequest for a format or
// depth that cannot be written (inputs may be partly set then).
[[nodiscard]] Result checkSaveFormat(const SaveRequest& request, SaveInputs& inputs);
