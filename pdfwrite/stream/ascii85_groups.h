// The characters of whole ASCII85 groups, before lines are broken: each
// group of four bytes (big-endian) becomes "z" when zero, else its value
// in base 85, five digits, most significant first, each plus 33.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ascii85 {

// Characters one group may take.
inline constexpr size_t kGroupCharacters = 5;

// Encodes `groups` whole groups from data into out (room for
// kGroupCharacters each); gives the number of characters written.
[[nodiscard]] size_t encodeGroups(const uint8_t* data, size_t groups, uint8_t* out);

// The five digits of value ("z" is the caller's choice).
void digitsOf(uint32_t value, uint8_t* out);

} // namespace ascii85
