/*
 * Scans a file's DSC comments and copies the few values needed into a plain PostScriptHeader; the
 * scanned document is destroyed on return, so the caller has nothing to release.
 */
#include "filter/file_information_dsc.h"

#include "dsc/dsc_document.h"
#include "dsc/dsc_scan.h"
#include "filter/abi/result.h"

#include <memory>

namespace {

struct DscRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};

} // namespace

PostScriptHeader readPostScriptHeader(int32_t fileHandle) {
    PostScriptHeader header;
    DscDocument* scanned = nullptr;
    if (dscScanFile(fileHandle, &scanned) != kResultOk || scanned == nullptr) {
        return header;
    }
    const std::unique_ptr<DscDocument, DscRelease> document(scanned);
    header.scanned = true;
    header.isDsc = document->isDsc != 0;
    header.pagesDeclared = document->pagesDeclared;
    // Without a box the corners stay 0, so hasBoundingBox is what tells a missing box from one
    // declared as 0 0 0 0.
    if (document->boundingBox != nullptr) {
        header.hasBoundingBox = true;
        header.llx = document->boundingBox->llx;
        header.lly = document->boundingBox->lly;
        header.urx = document->boundingBox->urx;
        header.ury = document->boundingBox->ury;
    }
    return header;
}
