// fltInfo's work: recognise the file and fill its FileInfo.
#pragma once

#include "filter/records.h"

#include <cstdint>

[[nodiscard]] int32_t fileInformation(FileInfoRequest* request);

// Bytes per line (32-bit aligned) times height, or -1 when it does not fit
// in 32 bits.
[[nodiscard]] int64_t imageSizeOf(int32_t width, int32_t height, int32_t bitsPerPixel);

// Rounds to the nearest integer; a fraction of exactly 0.5 rounds down.
[[nodiscard]] double roundHalfDown(double value);
