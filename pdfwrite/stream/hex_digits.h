// SPDX-License-Identifier: AGPL-3.0-or-later
// The ASCIIHex digits of bytes: two lower-case digits a byte, high digit
// first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hexdigits {

// Whether the 16-bytes-at-a-time coder (SSSE3) may run here.
[[nodiscard]] bool wideCoderAvailable();

// Writes 2 x length digits of data into out. wide chooses the 16-at-a-time
// coder; both give the same digits.
void encode(const uint8_t* data, size_t length, uint8_t* out, bool wide = wideCoderAvailable());

} // namespace hexdigits
