// SPDX-License-Identifier: AGPL-3.0-or-later
// What a load request's bitmap must be for the rows to reach it. Rows are
// handed over as the interpreter gives them, without conversion: in the
// layout of the request's depth (fileInfo's bitsPerPixel), each as long as
// the row of that layout, 32-bit aligned, for the page's width. A bitmap
// of another depth, or whose stride is longer than such a row, would be
// given rows it cannot take (or read past them), and a request without a
// row callback has nowhere to put them. A bitmap smaller or larger than the
// page is served: it receives the page's lower left part, or the page with
// the rest left as it was.
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

// 1, or kResultInvalidRequest for a request whose rows cannot be delivered:
// no row callback; a bitmap without a pixel, of another depth than the
// request's, or whose bytesPerLine is below 1 or above the row length for
// its width. Checked before the interpreter starts. request, its bitmap and
// its fileInfo are not null.
[[nodiscard]] Result checkLoadBitmap(const LoadRequest* request);
