// SPDX-License-Identifier: AGPL-3.0-or-later
// The data of a page's two streams: the image, in the save's compression
// and text encoding, and the palette.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Writes the image data of object imageObject at the current position and
// gives its length in length. Gives 1 or a negative result.
[[nodiscard]] Result writeImageData(SaveContext& context, int32_t imageObject, int64_t& length);

// Writes the palette (2 to the bitsPerPixel entries of red, green, blue;
// black and white for the CCITT kinds) of object paletteObject. Only for
// 8 bits per pixel or fewer.
[[nodiscard]] Result writePalette(SaveContext& context, int32_t paletteObject, int64_t& length);

// An upper bound of the image stream's length for the uncompressed kind
// (rows of rowLength bytes, height rows, in the given text encoding).
[[nodiscard]] int64_t uncompressedStreamBound(int64_t rowLength, int64_t height,
                                              int32_t asciiEncoding);
