#include "render/postscript_placement.h"

#include "base/kernel_file.h"
#include "dsc/dsc_page_layout.h"

#include <algorithm>

PostScriptPlacement placePostScriptPage(const LoadRequest* request) {
    PostScriptPlacement placement;
    if (request->fileName == nullptr || request->fileInfo == nullptr) {
        return placement;
    }
    const KernelFile file =
        KernelFile::open(request->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return placement;
    }
    const DscPageLayout layout = dscReadPageLayout(file.handle());
    if (!layout.scanned || !layout.isDsc) {
        return placement;
    }
    const bool fixedMedia = (request->options.renderFlags & kRenderFlagFixedMedia) != 0;
    if (layout.hasBoundingBox) {
        const DscBoundingBox& box = layout.box;
        // An EPS file's crop already draws its box; a fixed medium keeps the
        // whole default page, so the content stays where the document put it.
        if ((box.llx == 0 && box.lly == 0) || fixedMedia ||
            request->fileInfo->format != kFormatPostScript) {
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
