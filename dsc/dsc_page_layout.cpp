#include "dsc/dsc_page_layout.h"

#include "base/result.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"
#include "dsc/dsc_trailer_scan.h"

#include <memory>

namespace {

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using DocumentGuard = std::unique_ptr<DscDocument, DocumentRelease>;

// The scanned document, or none when the scan failed.
template <typename Scan> DocumentGuard scanned(Scan scan) {
    DscDocument* document = nullptr;
    if (auto r = scan(&document); !r.ok()) {
        return DocumentGuard();
    }
    return DocumentGuard(document);
}

// The default medium of a header closed by "%%EndComments" that declares
// several: the parse of the header stops before the defaults that name it,
// so the same blocks are parsed again past the header.
const DscMedia* namedDefaultMedium(int32_t fileHandle, DocumentGuard* sections) {
    *sections = scanned([fileHandle](DscDocument** document) {
        return dscScanSections(fileHandle, kDscScanBlockLimit, document);
    });
    return *sections ? (*sections)->defaultMedia : nullptr;
}

} // namespace

DscPageLayout dscReadPageLayout(int32_t fileHandle) {
    DscPageLayout layout;
    const DocumentGuard header =
        scanned([fileHandle](DscDocument** document) { return dscScanFile(fileHandle, document); });
    if (!header) {
        return layout;
    }
    layout.scanned = true;
    (void)dscReadDeferredValues(fileHandle, header.get()); // unread values stay unset
    layout.isDsc = header->isDsc != 0;
    layout.pagesDeclared = header->pagesDeclared;
    if (header->boundingBox != nullptr) {
        layout.hasBoundingBox = true;
        layout.box = *header->boundingBox;
    }
    const DscMedia* medium = header->defaultMedia;
    DocumentGuard sections;
    if (medium == nullptr && header->mediaCount > 1 && header->status == 1) {
        medium = namedDefaultMedium(fileHandle, &sections);
    }
    if (medium == nullptr && header->mediaCount > 0) {
        medium = header->media[0];
    }
    if (medium != nullptr) {
        layout.hasMedia = true;
        layout.mediaWidth = medium->width;
        layout.mediaHeight = medium->height;
    }
    return layout;
}
