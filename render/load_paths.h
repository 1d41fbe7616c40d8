// The two load paths of fltLoad: PDF, and PostScript or EPS.
#pragma once

#include "filter/abi/records.h"

#include <cstdint>

[[nodiscard]] int32_t loadPdfPage(LoadRequest* request);
[[nodiscard]] int32_t loadPostScriptPage(LoadRequest* request);
