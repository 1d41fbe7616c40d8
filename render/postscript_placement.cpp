// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/postscript_placement.h"

#include "base/kernel_file.h"
#include "dsc/dsc_page_layout.h"

#include <algorithm>

PostScriptPlacement placementOfLayout(const DscPageLayout& layout, bool fixedMedia,
                                      int32_t format) {
    PostScriptPlacement placement;
    if (!layout.scanned || !layout.isDsc) {
        return placement;
    }
    if (layout.hasBoundingBox) {
        const DscBoundingBox& box = layout.box;
        // An EPS file's crop already draws its box; a fixed medium keeps the
        // whole default page, so the content stays where the document put it.
        if ((box.llx == 0 && box.lly == 0) || fixedMedia || format != kFormatPostScript) {
            return placement;
        }
        placement.fixMedia = true;
        placement.moveOrigin = true;
        placement.originX = std::min(box.llx, box.urx);
        placement.originY = std::min(box.lly, box.ury);
        return placement;
    }
    // A medium of no size left the default page in the bitmap.
    placement.fixMedia = layout.hasMedia && layout.mediaWidth > 0 && layout.mediaHeight > 0;
    return placement;
}

PostScriptPlacement placePostScriptPage(const LoadRequest* request) {
    if (request->fileName == nullptr || request->fileInfo == nullptr) {
        return {};
    }
    const KernelFile file =
        KernelFile::open(request->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return {};
    }
    const DscPageLayout layout =
        dscLayoutOfPage(dscReadPageLayout(file.handle()), request->fileInfo->pageNumber);
    const bool fixedMedia = (request->options.renderFlags & kRenderFlagFixedMedia) != 0;
    return placementOfLayout(layout, fixedMedia, request->fileInfo->format);
}
