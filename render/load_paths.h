// The two load paths of fltLoad: PDF, and PostScript or EPS.
#pragma once

#include "filter/abi/records.h"
#include "filter/abi/result.h"

#include <cstdint>

[[nodiscard]] Result loadPdfPage(LoadRequest* request);
[[nodiscard]] Result loadPostScriptPage(LoadRequest* request);
