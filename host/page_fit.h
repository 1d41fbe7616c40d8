// SPDX-License-Identifier: AGPL-3.0-or-later
// --pagesize, --fit and --border: an image placed on a page of a given
// size. The filter's page is always the image's size at its resolution,
// rounded up to whole points, so the image is put on a white canvas of the
// page's proportions, and the canvas gets the resolution at which it covers
// the page in exactly the whole points asked for. Where the image's pixels
// are too large for that (a resolution of 72 dpi or less on the page), each
// is repeated 2, 3, ... times across and down, which shows the same picture.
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

// How the image takes the page, as img2pdf names the ways: whole inside it
// (into), covering it with the overflow cut off (fill), or stretched to it
// (exact).
enum class PageFit { Into, Fill, Exact };

struct PagePlacement {
    PageSize page;
    PageFit fit = PageFit::Into;
    PageSize border; // the least distance from the image to the page's edges
};

// "A4", "A3", "A5", "Letter", "Legal" (any case; with "^T" turned to
// landscape), as the whole points that readers show for them (A4 595 x 842),
// or WxH with a unit of mm, cm, in or pt (pt when none), rounded to whole
// points: "210x297mm", "8.5x11in". Gives an empty string or a message.
[[nodiscard]] std::string parsePageSize(std::string_view text, PageSize& size);

// Decimal number with an optional fraction ("210", "8.5"), within [low,
// high]: digits and at most one point, no signs, exponents or "inf".
[[nodiscard]] bool parseDecimal(std::string_view text, double low, double high, double& value);

// "into", "fill" or "exact".
[[nodiscard]] std::string parsePageFit(std::string_view text, PageFit& fit);

// --border L[:W]: L the top and bottom border, W the left and right (L
// when absent), each with a unit as in WxH. border.height takes L.
[[nodiscard]] std::string parseBorder(std::string_view text, PageSize& border);

// The page of an image of the given size in points with a border around it
// (--border without --pagesize), rounded up to whole points.
[[nodiscard]] PageSize pageAroundImage(const KernelBitmap& image, const PageSize& border);

// Makes canvas (a new kernel bitmap of the image's depth and palette) that
// shows the image placed on the page as asked, on white. The image must
// have its resolution set. Gives the result of kernelBitmapCreate.
[[nodiscard]] int32_t fitOnPage(const KernelBitmap& image, const PagePlacement& placement,
                                KernelBitmap& canvas);

} // namespace host
