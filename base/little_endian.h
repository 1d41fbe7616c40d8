// SPDX-License-Identifier: AGPL-3.0-or-later
// 32-bit values stored least significant byte first, as the filter's own
// header block and the EPS binary header keep them.
#pragma once

#include <cstdint>

[[nodiscard]] constexpr uint32_t littleEndian32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

constexpr void putLittleEndian32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}
