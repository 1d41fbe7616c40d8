// SPDX-License-Identifier: AGPL-3.0-or-later
// The display device callbacks given to every interpreter instance. They
// keep the DisplayImage records and hand the page to the kernel once per
// rendering: from the page callback, or, when no page was transmitted, from
// preclose while the instance is being stopped. Every callback gives 0,
// except presize and size for a device size far beyond the request's bitmap
// (see rasterFitsBitmap): they refuse it, which fails the interpreter's
// resize before it allocates the raster, and record the size in the
// RenderState (refusedWidth, refusedHeight) for the load's result.
#pragma once

#include "render/interpreter_api.h"

extern const DisplayCallbackTable kDisplayCallbackTable;
