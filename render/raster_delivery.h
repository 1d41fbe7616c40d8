// SPDX-License-Identifier: AGPL-3.0-or-later
// Hands the interpreter's raster, bottom row first, one row at a time to the
// rowCallback of the LoadRequest that the current RenderState serves.
#pragma once

#include "base/result.h"
#include "render/display_image.h"
#include "render/interpreter_api.h"

#include <cstdint>

// The value a delivery stopped by the row callback stands for among the
// interpreter's exit codes (render/load_paths.cpp) and the delivery values
// that keep renderResult (render/display_callbacks.cpp).
inline constexpr int32_t kDeliveryStopped = interpreterCode(InterpreterExit::deliveryStopped);

// What deliverRaster gives: that the row callback asked to stop (its own
// code is then in the RenderState's renderResult), or else the rows'
// result.
struct Delivery {
    bool stopped = false;
    Result result = kResultOk; // when not stopped
};

// What a load gives when the interpreter asked for a raster far beyond the
// request's bitmap (rasterFitsBitmap, render/display_image.h): a size beyond
// the limits. The refused size is in the RenderState's refusedWidth and
// refusedHeight.
inline constexpr Result kResultPageTooLarge = kResultInvalidRequest;

// Gives stopped on a stop; else the last row callback result (1 when every
// row was accepted; the earlier renderResult when there is no row); -1 for a
// missing or empty record, no RenderState or request, a row buffer that
// cannot be had or any other callback result; 0 when the widened-row buffer
// cannot be had; kResultPageTooLarge (and the size recorded) for a raster
// far beyond the bitmap.
[[nodiscard]] Delivery deliverRaster(DisplayImage* image);
