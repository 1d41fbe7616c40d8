// How a PDF file that this filter wrote shows itself: it begins with one of
// two header line pairs (the second line is the own-file marker) and keeps
// its total length, least significant byte first, as a 32-bit value at
// byte 35. A file whose stamp differs from its length was changed by
// another program and is not taken as an own file.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char kOwnHeader12[] = "%PDF-1.2\n%dhi9hklfrp25\n";
inline constexpr char kOwnHeader14[] = "%PDF-1.4\n%dhi9hklfrp25\n";
inline constexpr size_t kOwnHeaderLength = 23;
inline constexpr int32_t kLengthStampOffset = 35;
