// SPDX-License-Identifier: AGPL-3.0-or-later
// An owned kernel bitmap: the image buffer that pages are rendered into and
// saved from. Rows are 32-bit aligned; topRow() and stride() give the rows
// in the order they show (the stride is negative for a bitmap stored bottom
// row first), so that a buffer view needs no copy.
#pragma once

#include <pdffilter/records.h>

#include <cstddef>
#include <cstdint>

namespace host {

// How a pixel is stored, by depth: palette indexes at 8 bits or fewer (the
// palette says which colours; 1 bit is black, white unless it says
// otherwise), 5-5-5 at 16, blue, green, red bytes at 24 and blue, green,
// red, unused at 32.
enum class PixelFormat { Indexed1, Indexed4, Indexed8, Rgb555, Bgr24, Bgrx32 };

class Bitmap {
  public:
    // An empty bitmap (no pixels).
    Bitmap() noexcept;
    // A new zero-filled bitmap, top row stored first; throws Error.
    Bitmap(int32_t width, int32_t height, int32_t bitsPerPixel);
    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    [[nodiscard]] bool empty() const noexcept { return !live_; }
    [[nodiscard]] int32_t width() const noexcept { return record_.width; }
    [[nodiscard]] int32_t height() const noexcept { return record_.height; }
    [[nodiscard]] int32_t bitsPerPixel() const noexcept { return record_.bitsPerPixel; }
    [[nodiscard]] PixelFormat format() const noexcept;
    // Stored bytes of one row, padding included.
    [[nodiscard]] int32_t bytesPerLine() const noexcept { return record_.bytesPerLine; }
    // The top row, and the distance in bytes from one shown row to the next.
    [[nodiscard]] uint8_t* topRow() noexcept;
    [[nodiscard]] const uint8_t* topRow() const noexcept;
    [[nodiscard]] ptrdiff_t stride() const noexcept;
    // The row that shows at y (0 = top).
    [[nodiscard]] uint8_t* row(int32_t y) noexcept;
    [[nodiscard]] const uint8_t* row(int32_t y) const noexcept;
    // 256 entries of blue, green, red, 0 at 8 bits or fewer, else null.
    [[nodiscard]] const uint8_t* palette() const noexcept;
    // Dots per inch, 0 when unknown.
    [[nodiscard]] int32_t xResolution() const noexcept { return record_.xResolution; }
    [[nodiscard]] int32_t yResolution() const noexcept { return record_.yResolution; }
    void setResolution(int32_t x, int32_t y) noexcept;

    // The kernel's record, for the entry points and the kernel's calls.
    [[nodiscard]] KernelBitmap* record() noexcept { return &record_; }
    [[nodiscard]] const KernelBitmap* record() const noexcept { return &record_; }
    // Takes over a record that a kernel call has just filled (its pixels
    // are this object's from now on).
    void adoptFilledRecord() noexcept { live_ = true; }

  private:
    void release() noexcept;
    KernelBitmap record_{};
    bool live_ = false;
};

} // namespace host
