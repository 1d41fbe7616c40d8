// fltSave's work: write the request's bitmap as a page of an image-only PDF.
#pragma once

#include "filter/records.h"

#include <cstdint>

[[nodiscard]] int32_t saveBitmapPage(SaveRequest* request);
