// --pagesize: an image fitted into a page of a given size. The filter's
// page is always the image's size at its resolution, so the image is put
// centred on a white canvas of the page's proportions, and the canvas
// gets the resolution at which it covers the page exactly (up to whole
// dots per inch and whole points).
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct PageSize {
    double width = 0; // points
    double height = 0;
};

// "A4", "A3", "A5", "Letter", "Legal" (any case), or WxH with a unit of
// mm, cm, in or pt (pt when none): "210x297mm", "8.5x11in". Gives an empty
// string or a message.
[[nodiscard]] std::string parsePageSize(std::string_view text, PageSize& size);

// Decimal number with an optional fraction ("210", "8.5"), within [low,
// high]: digits and at most one point, no signs, exponents or "inf".
[[nodiscard]] bool parseDecimal(std::string_view text, double low, double high, double& value);

// Makes canvas (a new kernel bitmap of the image's depth and palette) that
// holds the image, scaled to fit the page by its resolution, centred on
// white. The image must have its resolution set. Gives the result of
// kernelBitmapCreate.
[[nodiscard]] int32_t fitOnPage(const KernelBitmap& image, const PageSize& page,
                                KernelBitmap& canvas);

} // namespace host
