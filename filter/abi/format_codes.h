// The kernel's save format codes: which PDF variant a save request asks for.
// The request's depth then chooses among the variants a code allows.
#pragma once

#include <cstdint>

inline constexpr int32_t kSaveFormatUncompressed = 146;
inline constexpr int32_t kSaveFormatFaxG3 = 147;
inline constexpr int32_t kSaveFormatFaxG3D2 = 148;
inline constexpr int32_t kSaveFormatFaxG4 = 149;
inline constexpr int32_t kSaveFormatJpeg = 150;
inline constexpr int32_t kSaveFormatJpeg1 = 151;
inline constexpr int32_t kSaveFormatJpeg2 = 152;
inline constexpr int32_t kSaveFormatLzw = 179;
inline constexpr int32_t kSaveFormatJbig2 = 188;
