// SPDX-License-Identifier: AGPL-3.0-or-later
// Readers of the values in comment lines: integers, reals, words and
// parenthesised texts. Each reads from n bytes (part of the current line,
// its line end included) and reports how many it consumed; 0 consumed means
// no value.
#pragma once

#include <cstddef>
#include <cstdint>

// Skips blanks, takes the longest run of digits, "+" and "-", skips blanks
// again; looks at 255 bytes at most. The value is the run's leading signed
// decimal number (0 without one), saturated to the 32-bit range.
[[nodiscard]] int32_t readInteger(const uint8_t* text, size_t n, size_t* consumed);

// The same with digits, ".", "+", "-", "e" and "E"; the value is the run's
// leading decimal real number, saturated to the largest finite float.
[[nodiscard]] float readReal(const uint8_t* text, size_t n, size_t* consumed);

// Reads a word (up to a space, CR or LF) or a parenthesised text (nesting
// and backslash escapes as in PostScript strings) into destination, which
// holds capacity bytes (at least 1); examines at most capacity - 1 bytes.
// Always gives destination, NUL-terminated, possibly empty; consumed counts
// the examined bytes, the dropped terminator included.
char* readText(char* destination, size_t capacity, const uint8_t* text, size_t n, size_t* consumed);

// The signed decimal number at the start of the n bytes (optional sign, then
// digits; 0 without digits), saturated to the 32-bit range.
[[nodiscard]] int32_t leadingDecimal(const uint8_t* text, size_t n);

// Index of the first byte that is not a space or tab (n when none).
[[nodiscard]] size_t skipBlanks(const uint8_t* text, size_t n);

// A bounding-box coordinate: the integer part, plus one when the fraction
// exceeds 0.5 (0.5 rounds down, negative values are cut toward zero).
// False when the result lies outside the 32-bit range.
[[nodiscard]] bool roundCoordinate(float value, int32_t* coordinate);
