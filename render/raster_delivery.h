// Hands the interpreter's raster, bottom row first, one row at a time to the
// rowCallback of the LoadRequest that the current RenderState serves.
#pragma once

#include "base/result.h"
#include "render/display_image.h"

#include <cstdint>

// What deliverRaster gives when the row callback asked to stop; the
// callback's own code is then in the RenderState's renderResult.
inline constexpr int32_t kDeliveryStopped = -1780;

// What a load gives when the interpreter asked for a raster far beyond the
// request's bitmap (rasterFitsBitmap, render/display_image.h): a size beyond
// the limits. The refused size is in the RenderState's refusedWidth and
// refusedHeight.
inline constexpr Result kResultPageTooLarge = kResultInvalidRequest;

// Gives the last row callback result (1 when every row was accepted; the
// earlier renderResult when there is no row); kDeliveryStopped on a stop;
// -1 for a missing or empty record, no RenderState or request, a row buffer
// that cannot be had or any other callback result; 0 when the widened-row
// buffer cannot be had; kResultPageTooLarge (and the size recorded) for a
// raster far beyond the bitmap.
[[nodiscard]] Result deliverRaster(DisplayImage* image);
