// SPDX-License-Identifier: AGPL-3.0-or-later
// Kernel bitmaps made from test images, freed on scope exit.
#pragma once

#include "test_images.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <cstdint>

namespace companiontest {

class OwnedBitmap {
  public:
    OwnedBitmap() = default;
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
    ~OwnedBitmap() { kernelBitmapFree(&bitmap); }
    KernelBitmap bitmap{};
};

// A 1-bit bitmap showing ink (1 in image) black. blackFirst: palette entry
// 0 is black (so ink is index 0); otherwise entry 0 is white.
void makeBilevel(OwnedBitmap* out, const codectest::PackedImage& image, bool blackFirst,
                 int32_t rowOrder, int32_t dpi = 300);
// A 24-bit bitmap from red, green, blue rows.
void makeColour(OwnedBitmap* out, const codectest::PackedImage& image, int32_t rowOrder);
// An 8-bit (or 4-bit) bitmap of the image's samples with a colour palette:
// entry i has red i, green 255 - i, blue (i * 7) & 255 (scaled for 4 bits).
void makePaletted(OwnedBitmap* out, const codectest::PackedImage& image, int32_t rowOrder);

} // namespace companiontest
