// SPDX-License-Identifier: AGPL-3.0-or-later
// The trailer: values that complete or replace the header's.
#include "dsc/dsc_body_comments.h"
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_sections.h"

namespace {

// Matches trailer lines one at a time against known comments and hands their values to the shared
// comment readers. The first line only moves the section from PreTrailer to Trailer; each later
// one passes through takeKeywordLine, and those whose keyword line begins with "%%" go on to be
// matched. A page comment met here is put to the caller as a question, and the answer can send the
// parse back to the page section. The trailer's end advances with each line that lets the parse go
// on.
int32_t pageInTrailer(DscDocument* document) {
    document->status = 700;
    reportUnknown(document);
    if (document->pageCount == 0) {
        return kDscNext;
    }
    const int32_t answer = askAboutLine(document, kDscQuestionPageInTrailer);
    if (answer == kDscAnswerStop) {
        return kDscStop;
    }
    if (answer == kDscAnswerIgnore) {
        document->section = DscSectionPrePage;
        document->pages[document->pageCount - 1].end = lineStart(document);
    }
    return kDscNext;
}

int32_t trailerComment(DscDocument* document, const uint8_t* keyword, bool continuation) {
    // Values start behind the keyword, or behind "%%+" on a continuation: "%%BoundingBox: 0 0 9 9"
    // is read from byte 14, "%%+ 0 0 9 9" from byte 3.
    const auto valuesAt = [&](uint32_t keywordLength) {
        return continuation ? kContinuationValues : keywordLength;
    };
    constexpr size_t n = kDscKeywordLineSize;
    if (lineBegins(document, "%%EOF")) {
        document->status = 900;
        return kDscNext;
    }
    if (lineBegins(document, "%%Trailer")) {
        document->status = 800;
        document->beginTrailer = lineStart(document);
        return kDscNext;
    }
    if (bytesBegin(keyword, n, "%%Pages:")) {
        document->status = 203;
        return handlePages(document, valuesAt(8));
    }
    if (bytesBegin(keyword, n, "%%BoundingBox:")) {
        document->status = 209;
        return handleBoundingBox(document, &document->boundingBox, valuesAt(14));
    }
    if (bytesBegin(keyword, n, "%%Orientation:")) {
        document->status = 210;
        return handleOrientation(document, &document->orientation, valuesAt(14));
    }
    if (bytesBegin(keyword, n, "%%PageOrder:")) {
        document->status = 211;
        return handlePageOrder(document, valuesAt(12));
    }
    if (bytesBegin(keyword, n, "%%DocumentMedia:")) {
        document->status = 212;
        return handleDocumentMedia(document, valuesAt(16));
    }
    // The colon keeps "%%Pages:" and "%%PageOrder:" from matching here.
    if (lineBegins(document, "%%Page:")) {
        return pageInTrailer(document);
    }
    if (bytesBegin(keyword, n, "%%DocumentNeededFonts:")) {
        document->status = 219;
        return kDscNext;
    }
    if (bytesBegin(keyword, n, "%%DocumentSuppliedFonts:")) {
        document->status = 220;
        return kDscNext;
    }
    document->status = kDscUnknownComment;
    reportUnknown(document);
    return kDscNext;
}

} // namespace

int32_t handleTrailerLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPreTrailer) {
        // Only a "%%Trailer" or "%%EOF" line is ever examined here.
        document->status = lineBegins(document, "%%EOF") ? 900 : 800;
        document->beginTrailer = lineStart(document);
        document->endTrailer = lineEnd(document);
        document->section = DscSectionTrailer;
        return kDscNext;
    }
    // Runs for plain lines too, since it replaces keywordLine: a "%%+" after a plain line then
    // continues that line and not an older comment.
    const bool continuation = takeKeywordLine(document);
    int32_t result = kDscNext;
    if (bytesBegin(document->keywordLine, kDscKeywordLineSize, "%%")) {
        result = trailerComment(document, document->keywordLine, continuation);
    }
    // Any other result leaves endTrailer at the last line that was accepted.
    if (result == kDscNext) {
        document->endTrailer = lineEnd(document);
    }
    return result;
}
