// SPDX-License-Identifier: AGPL-3.0-or-later
// Reading the trailer from the end of the PostScript part.
#include "dsc/dsc_trailer_scan.h"

#include "base/result.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"
#include "dsc/dsc_store.h"
#include <pdffilter/kernel_services.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using DocumentGuard = std::unique_ptr<DscDocument, DocumentRelease>;

constexpr std::string_view kTrailerKeyword = "%%Trailer";

// Reads [begin, end) of the file into bytes; false on a failed seek or read.
bool readRange(int32_t fileHandle, int64_t begin, int64_t end, std::vector<uint8_t>* bytes) {
    bytes->assign(static_cast<size_t>(end - begin), 0);
    if (kernelFileSeek(fileHandle, static_cast<int32_t>(begin), kKernelSeekStart) < 0) {
        return false;
    }
    size_t filled = 0;
    while (filled < bytes->size()) {
        const int32_t count = kernelFileRead(fileHandle, bytes->data() + filled,
                                             static_cast<int32_t>(bytes->size() - filled));
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    bytes->resize(filled);
    return true;
}

// The index of the last line in bytes that begins "%%Trailer", or npos. A
// line counts only when its start is known: after a CR or LF, or at index
// 0 when bytes begin at the start of the PostScript part.
size_t lastTrailerLine(const std::vector<uint8_t>& bytes, bool startsPart) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (size_t at = text.rfind(kTrailerKeyword); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : text.rfind(kTrailerKeyword, at - 1)) {
        if (at == 0 ? startsPart : text[at - 1] == '\n' || text[at - 1] == '\r') {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

Result dscScanTrailer(int32_t fileHandle, DscDocument** trailer) {
    if (trailer == nullptr) {
        return kResultInvalidRequest;
    }
    *trailer = nullptr;
    int64_t begin = 0;
    int64_t end = 0;
    if (auto r = dscPostScriptRange(fileHandle, &begin, &end); !r.ok()) return r;
    // One byte before the blocks tells whether their first byte starts a line.
    constexpr int64_t kTailBytes = int64_t{kDscTrailerBlockLimit} * kDscScanBlockSize;
    const int64_t tailBegin = end - begin > kTailBytes ? end - kTailBytes - 1 : begin;
    std::vector<uint8_t> bytes;
    if (!readRange(fileHandle, tailBegin, end, &bytes)) {
        return kResultReadFailed;
    }
    DocumentGuard parsed(dscCreate(0));
    if (!parsed) {
        return kResultNoMemory;
    }
    const size_t at = lastTrailerLine(bytes, tailBegin == begin);
    if (at != std::string_view::npos) {
        // The trailer handlers take the lines from "%%Trailer" on, as they
        // would after the last page; the stream is known to be DSC.
        parsed->isDsc = 1;
        parsed->section = DscSectionPreTrailer;
        uint8_t* const trailerBytes = bytes.data() + at;
        const auto count = static_cast<int32_t>(bytes.size() - at);
        dscRewriteDoubleCr(trailerBytes, count);
        if (dscFeed(parsed.get(), trailerBytes, static_cast<uint32_t>(count)) < 0) {
            return kResultDscUnreadable;
        }
    }
    (void)dscFinish(parsed.get());
    *trailer = parsed.release();
    return kResultOk;
}

Result dscReadDeferredValues(int32_t fileHandle, DscDocument* document) {
    if (document == nullptr) {
        return kResultInvalidRequest;
    }
    const bool wantPages =
        (document->deferred & kDscDeferredPages) != 0 && document->pagesDeclared == 0;
    const bool wantBox =
        (document->deferred & kDscDeferredBoundingBox) != 0 && document->boundingBox == nullptr;
    if (!wantPages && !wantBox) {
        return kResultOk;
    }
    DscDocument* scanned = nullptr;
    if (auto r = dscScanTrailer(fileHandle, &scanned); !r.ok()) return r;
    const DocumentGuard trailer(scanned);
    if (wantBox && trailer->boundingBox != nullptr) {
        auto* box = static_cast<DscBoundingBox*>(dscAllocate(document, sizeof(DscBoundingBox)));
        if (box == nullptr) {
            return kResultNoMemory;
        }
        *box = *trailer->boundingBox;
        document->boundingBox = box;
    }
    if (wantPages) {
        document->pagesDeclared = trailer->pagesDeclared;
    }
    return kResultOk;
}
