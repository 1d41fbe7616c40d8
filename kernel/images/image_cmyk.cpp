// SPDX-License-Identifier: AGPL-3.0-or-later
// CMYK samples shown as RGB by the PostScript rule without a colour
// profile (the reader has none to apply): each colour is the light that its
// ink and the black ink leave, red = 1 - min(1, cyan + black).
#include "kernel/images/decoded_image.h"

#include <algorithm>

namespace kernel {

void cmykToRgb(const uint8_t* cmyk, bool inverted, uint8_t* rgb) {
    // Inverted (Adobe) samples hold 255 - ink.
    const auto ink = [&](int i) { return inverted ? 255u - cmyk[i] : uint32_t{cmyk[i]}; };
    const uint32_t black = ink(3);
    for (int i = 0; i < 3; ++i) {
        rgb[i] = static_cast<uint8_t>(255u - std::min(255u, ink(i) + black));
    }
}

} // namespace kernel
