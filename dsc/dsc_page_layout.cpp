// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc/dsc_page_layout.h"

#include "base/result.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"
#include "dsc/dsc_trailer_scan.h"

#include <memory>

namespace {

// Turns a parsed DSC document into the plain values that describe its pages' size and place.
// dscReadPageLayout scans the first blocks, copies the header's values and, when the document is
// not declared as one page, has the whole file parsed for each page's own extent. dscLayoutOfPage
// later lays one page's extent over the document's values without touching the file. Parsed
// documents live only in guards while a layout is being read, so the result holds copies and no
// pointers into them.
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

// The pages' own sizes, from the whole file; pages stays empty when the
// file cannot be parsed.
void readPageExtents(int32_t fileHandle, DscPageLayout* layout) {
    const DocumentGuard whole = scanned([fileHandle](DscDocument** document) {
        return dscScanWholeFileInBlocksOf(fileHandle, kDscScanWholeFileBlockSize, document);
    });
    if (!whole) {
        return;
    }
    // Set before any page is added: a file that parses but has no pages gives pagesRead true with
    // an empty list, unlike a failed parse.
    layout->pagesRead = true;
    layout->pages.reserve(whole->pageCount);
    for (uint32_t i = 0; i < whole->pageCount; ++i) {
        const DscPage& page = whole->pages[i];
        DscPageExtent extent;
        if (page.media != nullptr) {
            extent.hasMedia = true;
            extent.mediaWidth = page.media->width;
            extent.mediaHeight = page.media->height;
        }
        if (page.boundingBox != nullptr) {
            extent.hasBoundingBox = true;
            extent.box = *page.boundingBox;
        }
        layout->pages.push_back(extent);
    }
}

} // namespace

DscPageLayout dscLayoutOfPage(const DscPageLayout& layout, int32_t page) {
    DscPageLayout ofPage = layout;
    ofPage.pages.clear();
    // Pages count from 1: with three pages read, page 3 takes index 2 and page 4 keeps the
    // document's values. The test for values below 1 comes first, so the cast never sees a
    // negative number.
    if (page < 1 || static_cast<size_t>(page) > layout.pages.size()) {
        return ofPage;
    }
    const DscPageExtent& extent = layout.pages[static_cast<size_t>(page - 1)];
    // A medium with a zero or negative side counts as none, and the page's bounding box is tried
    // instead.
    if (extent.hasMedia && extent.mediaWidth > 0 && extent.mediaHeight > 0) {
        // The document's box would otherwise still apply to a page that has its own medium. Only
        // the flag is cleared; box keeps its old numbers.
        ofPage.hasBoundingBox = false;
        ofPage.hasMedia = true;
        ofPage.mediaWidth = extent.mediaWidth;
        ofPage.mediaHeight = extent.mediaHeight;
    } else if (extent.hasBoundingBox) {
        ofPage.hasBoundingBox = true;
        ofPage.box = extent.box;
    }
    return ofPage;
}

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
    // Declared out here because medium may point into this second document until its size is
    // copied below.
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
    // A count of 0 (not given) or 3 leads to the whole parse; only a count of exactly 1 avoids it.
    if (layout.isDsc && layout.pagesDeclared != 1) {
        readPageExtents(fileHandle, &layout);
    }
    return layout;
}
