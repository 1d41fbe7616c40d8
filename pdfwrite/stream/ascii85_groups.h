// SPDX-License-Identifier: AGPL-3.0-or-later
// The characters of whole ASCII85 groups, before lines are broken: each
// group of four bytes (big-endian) becomes "z" when zero, else its value
// in base 85, five digits, most significant first, each plus 33.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ascii85 {

// Characters one group may take.
inline constexpr size_t kGroupCharacters = 5;

// Lines are broken after the character placed at this column (columns
// count from 0), so a whole line holds 73 characters.
inline constexpr int32_t kLastColumn = 72;

// Encodes `groups` whole groups from data into out (room for
// kGroupCharacters each); gives the number of characters written.
[[nodiscard]] size_t encodeGroups(const uint8_t* data, size_t groups, uint8_t* out);

// How many groups the coder takes at a time: one, four (SSE4.1) or eight
// (AVX2). Each gives the same characters; the widest the processor has is
// the fastest.
enum class Lanes { One, Four, Eight };
[[nodiscard]] Lanes widestLanes();

// The same characters in lines: a line feed follows each character placed
// at kLastColumn. column (0 to kLastColumn) is where the next character
// goes, and is left where the one after the last goes. out needs room for
// linedCharactersBound(groups). lanes must be no wider than widestLanes().
[[nodiscard]] size_t encodeGroupsInLines(const uint8_t* data, size_t groups, uint8_t* out,
                                         int32_t& column, Lanes lanes = widestLanes());

// At most 5 characters a group and a line feed for every 73 of them,
// one more for a line begun at any column.
constexpr size_t linedCharactersBound(size_t groups) {
    return kGroupCharacters * groups + kGroupCharacters * groups / (kLastColumn + 1) + 1;
}

// The most groups whose lined characters fit in `room` bytes.
constexpr size_t groupsFittingLined(size_t room) {
    return room == 0 ? 0 : (room - 1) * (kLastColumn + 1) / (kGroupCharacters * (kLastColumn + 2));
}

// The five digits of value ("z" is the caller's choice).
void digitsOf(uint32_t value, uint8_t* out);

} // namespace ascii85
