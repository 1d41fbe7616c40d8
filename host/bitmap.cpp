// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/bitmap.h"

#include "host/error.h"
#include <pdffilter/kernel.h>

#include <utility>

namespace host {

// Owns one kernel bitmap record and frees its pixels exactly when live_ is set. The sizing
// constructor sets live_ after the kernel call succeeds, and adoptFilledRecord sets it for a
// record filled elsewhere. Moves hand over both the record and the flag and leave the source
// empty, so one object frees the pixels. The accessors read the record directly.
Bitmap::Bitmap() noexcept = default;

Bitmap::Bitmap(int32_t width, int32_t height, int32_t bitsPerPixel) {
    throwUnlessOk(kernelBitmapCreate(&record_, width, height, bitsPerPixel, 1),
                  "kernelBitmapCreate");
    live_ = true;
}

Bitmap::~Bitmap() {
    release();
}

Bitmap::Bitmap(Bitmap&& other) noexcept : record_(other.record_), live_(other.live_) {
    // Both objects hold the same pixels until the source is reset here; without that, both
    // destructors would free them.
    other.record_ = KernelBitmap{};
    other.live_ = false;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        release();
        record_ = std::exchange(other.record_, KernelBitmap{});
        live_ = std::exchange(other.live_, false);
    }
    return *this;
}

void Bitmap::release() noexcept {
    if (live_) {
        kernelBitmapFree(&record_);
        live_ = false;
    }
    // Clearing the record also makes the width, height and depth of an empty bitmap read 0.
    record_ = KernelBitmap{};
}

PixelFormat Bitmap::format() const noexcept {
    switch (record_.bitsPerPixel) {
    case 1:
        return PixelFormat::Indexed1;
    case 4:
        return PixelFormat::Indexed4;
    case 16:
        return PixelFormat::Rgb555;
    case 24:
        return PixelFormat::Bgr24;
    case 32:
        return PixelFormat::Bgrx32;
    // Takes 8 bits, and also the depth 0 of an empty bitmap.
    default:
        return PixelFormat::Indexed8;
    }
}

uint8_t* Bitmap::topRow() noexcept {
    return live_ ? kernelBitmapRowAt(&record_, 0) : nullptr;
}

const uint8_t* Bitmap::topRow() const noexcept {
    return live_ ? kernelBitmapRowAt(&record_, 0) : nullptr;
}

ptrdiff_t Bitmap::stride() const noexcept {
    // Example: 5 pixels at 24 bits take 16 bytes with padding, so the stride is 16 when the top
    // row is stored first, else -16.
    return record_.rowOrder == 1 ? record_.bytesPerLine : -ptrdiff_t{record_.bytesPerLine};
}

uint8_t* Bitmap::row(int32_t y) noexcept {
    return kernelBitmapRowAt(&record_, y);
}

const uint8_t* Bitmap::row(int32_t y) const noexcept {
    return kernelBitmapRowAt(&record_, y);
}

const uint8_t* Bitmap::palette() const noexcept {
    return live_ && record_.bitsPerPixel <= 8 ? kernelBitmapPaletteEntries(&record_) : nullptr;
}

void Bitmap::setResolution(int32_t x, int32_t y) noexcept {
    record_.xResolution = x;
    record_.yResolution = y;
}

} // namespace host
