// Which PDF variants the writer can produce: the request's format code and
// depth choose the compression, the save options choose the text encoding.
#pragma once

#include "pdfwrite/save_context.h"

#include <cstdint>

// Save format codes of the kernel.
inline constexpr int32_t kSaveFormatUncompressed = 146;
inline constexpr int32_t kSaveFormatFaxG3 = 147;
inline constexpr int32_t kSaveFormatFaxG3D2 = 148;
inline constexpr int32_t kSaveFormatFaxG4 = 149;
inline constexpr int32_t kSaveFormatJpeg = 150;
inline constexpr int32_t kSaveFormatJpeg1 = 151;
inline constexpr int32_t kSaveFormatJpeg2 = 152;
inline constexpr int32_t kSaveFormatLzw = 179;
inline constexpr int32_t kSaveFormatJbig2 = 188;

// Sets compressionKind and jpegSubformat from the request's format and
// bitsPerPixel, and asciiEncoding from the save options' flags (both text
// bits set keep ASCII85). Gives 1, or kResultInvalidRequest for a format or
// depth that cannot be written.
[[nodiscard]] int32_t checkSaveFormat(SaveContext& context);
