// SPDX-License-Identifier: AGPL-3.0-or-later
// The two load paths of fltLoad: PDF, and PostScript or EPS.
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>

[[nodiscard]] Result loadPdfPage(LoadRequest* request);
[[nodiscard]] Result loadPostScriptPage(LoadRequest* request);
