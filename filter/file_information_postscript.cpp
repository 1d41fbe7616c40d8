// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/file_information_postscript.h"

#include "base/result.h"
#include "dsc/dsc_page_layout.h"
#include "filter/file_information.h"
#include "filter/file_information_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// 8.5 x 11 inches: 816 and 1056 pixels at 96 dots per inch.
constexpr int64_t kLetterWidthAt96 = 816;
constexpr int64_t kLetterHeightAt96 = 1056;

enum class PageFit { Fits, Unusable, TooLarge };

// A pixel size for the FileInfo: the value itself when it fits, capped at
// INT32_MAX when it is larger.
int32_t cappedPixels(double value) {
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    return value >= kMax ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

// Whether a page of width x height pixels can be loaded: both at least 1
// once rounded, and the image at the depth it loads in within the 32-bit
// image size.
PageFit fitOf(double width, double height, const RenderOptions& options) {
    if (std::isnan(width) || std::isnan(height)) {
        return PageFit::Unusable;
    }
    const double w = roundHalfDown(width);
    const double h = roundHalfDown(height);
    if (w < 1 || h < 1) {
        return PageFit::Unusable;
    }
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (w > kMax || h > kMax) {
        return PageFit::TooLarge;
    }
    const int32_t depth = options.bitsPerPixel == 0 ? kDefaultBitsPerPixel : options.bitsPerPixel;
    return imageSizeOf(static_cast<int32_t>(w), static_cast<int32_t>(h), depth) < 0
               ? PageFit::TooLarge
               : PageFit::Fits;
}

// Sets the page size from width x height pixels. A size below one pixel
// leaves the size as it was (kResultOk); one too large for a bitmap is
// refused, with the size it would have had left in the FileInfo. *sized
// tells whether the size counted (it was not below one pixel).
Result setPageSize(double width, double height, const RenderOptions& options, FileInfo* info,
                   bool* sized) {
    const PageFit fit = fitOf(width, height, options);
    *sized = fit != PageFit::Unusable;
    switch (fit) {
    case PageFit::Unusable:
        return kResultOk;
    case PageFit::TooLarge:
        info->width = cappedPixels(roundHalfDown(width));
        info->height = cappedPixels(roundHalfDown(height));
        info->imageSize = 0;
        return kResultInvalidRequest;
    case PageFit::Fits:
        break;
    }
    info->width = static_cast<int32_t>(roundHalfDown(width));
    info->height = static_cast<int32_t>(roundHalfDown(height));
    return kResultOk;
}

// The pixel size of an extent in points; the height is held in single
// precision before rounding, the width in double precision.
Result setPointSize(double widthPoints, double heightPoints, const RenderOptions& options,
                    FileInfo* info, bool* sized) {
    const double width = widthPoints * options.xResolution / 72.0;
    const double height = static_cast<float>(heightPoints * options.yResolution / 72.0);
    return setPageSize(width, height, options, info, sized);
}

// The size the file's comments give: its bounding box, or without one its
// medium.
Result setDocumentSize(const DscPageLayout& layout, bool eps, const RenderOptions& options,
                       FileInfo* info, bool* sized) {
    if (!layout.isDsc) {
        return kResultOk;
    }
    if (layout.hasBoundingBox) {
        const int64_t llx = layout.box.llx;
        const int64_t lly = layout.box.lly;
        const int64_t urx = layout.box.urx;
        const int64_t ury = layout.box.ury;
        // Without a fixed medium the interpreter crops an EPS page to its
        // box as written, before the coordinates were rounded (a
        // "%%HiResBoundingBox:" or a fractional box): the bitmap is that
        // crop, not the rounded box, which can be a pixel or two larger.
        const DscBoundingBox& box = layout.box;
        if (eps && (options.renderFlags & kRenderFlagFixedMedia) == 0 && box.exactWidth > 0 &&
            box.exactHeight > 0) {
            return setPointSize(box.exactWidth, box.exactHeight, options, info, sized);
        }
        if (llx == 0 && lly == 0) {
            return setPointSize(static_cast<double>(urx), static_cast<double>(ury), options, info,
                                sized);
        }
        if ((options.renderFlags & kRenderFlagFixedMedia) == 0) {
            return setPointSize(static_cast<double>(std::llabs(urx - llx)),
                                static_cast<double>(std::llabs(ury - lly)), options, info, sized);
        }
        return kResultOk; // a fixed medium keeps the default page
    }
    if (layout.hasMedia) {
        return setPointSize(layout.mediaWidth, layout.mediaHeight, options, info, sized);
    }
    return kResultOk;
}

} // namespace

Result measurePostScriptPage(const DscPageLayout& layout, int32_t page, bool eps,
                             const RenderOptions& options, FileInfo* info) {
    info->totalPages = 1;
    const int64_t defaultWidth = int64_t{options.xResolution} * kLetterWidthAt96 / 96;
    const int64_t defaultHeight = int64_t{options.yResolution} * kLetterHeightAt96 / 96;
    bool sized = false;
    if (layout.scanned) {
        // A declared count below 1 counts as not given.
        if (layout.pagesDeclared >= 1) {
            info->totalPages = layout.pagesDeclared;
        }
        const int32_t measured = std::clamp(page, 1, info->totalPages);
        if (auto r = setDocumentSize(dscLayoutOfPage(layout, measured), eps, options, info, &sized);
            !r.ok())
            return r;
    }
    if (sized) {
        return kResultOk;
    }
    // The default page, when the comments give no size: only then can it be
    // too large for a bitmap (a small box at a resolution where Letter is
    // too large is that box).
    if (defaultWidth >= 1 && defaultHeight >= 1) {
        return setPageSize(static_cast<double>(defaultWidth), static_cast<double>(defaultHeight),
                           options, info, &sized);
    }
    // Resolutions below 1 leave the page empty; the image size refuses it.
    info->width = static_cast<int32_t>(defaultWidth);
    info->height = static_cast<int32_t>(defaultHeight);
    return kResultOk;
}

Result measurePostScript(FileInfoRequest* request, bool eps) {
    FileInfo* info = request->fileInfo;
    const int32_t page = request->fileOptions != nullptr ? request->fileOptions->pageNumber : 1;
    if (auto r = measurePostScriptPage(dscReadPageLayout(request->fileHandle), page, eps,
                                       request->options, info);
        !r.ok())
        return r;
    selectPage(request, info);
    info->format = kFormatPostScript;
    return kResultOk;
}
