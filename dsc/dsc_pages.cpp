// SPDX-License-Identifier: AGPL-3.0-or-later
// The page section: page entries and the comments within pages.
#include "dsc/dsc_body_comments.h"
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_page_comments.h"
#include "dsc/dsc_sections.h"

namespace {

// The page's own comments; it also knows the page-level, paper and block
// comments.
constexpr BodyKeyword kPageKeywords[] = {
    {"%%PageTrailer", 701, BodyAction::NothingStored},
    {"%%BeginPageSetup", 702, BodyAction::NothingStored},
    {"%%EndPageSetup", 703, BodyAction::NothingStored},
    {"%%IncludeFont:", 707, BodyAction::NothingStored},
};

// Null until the first page entry exists, so callers must test the result.
DscPage* lastPage(DscDocument* document) {
    return document->pageCount > 0 ? &document->pages[document->pageCount - 1] : nullptr;
}

void endLastPageAt(DscDocument* document, uint32_t offset) {
    if (DscPage* page = lastPage(document)) {
        page->end = offset;
    }
}

// The end of the latest section seen before the pages.
uint32_t* latestSectionEnd(DscDocument* document) {
    // Ordered from the section nearest the pages back to the header comments. An end of 0 means
    // that the section was not seen: with endSetup 0 and endProlog 800, the prolog's end is the
    // one returned.
    uint32_t* const ends[] = {&document->endSetup, &document->endProlog, &document->endDefaults,
                              &document->endPreview, &document->endComments};
    for (uint32_t* end : ends) {
        if (*end != 0) {
            return end;
        }
    }
    return &document->beginComments;
}

// countBlock runs before the page test, so Begin/End blocks are counted even when there is no page
// to store an attribute in.
int32_t pageComment(DscDocument* document, const BodyKeyword& entry) {
    DscPage* page = lastPage(document);
    if (countBlock(document, entry.action) || page == nullptr) {
        return kDscNext; // page comments before any page are ignored
    }
    return handlePageAttribute(
        document, entry.action,
        {&page->media, &page->orientation, &page->boundingBox, &page->viewingOrientation});
}

// Closes the page before, if any, at the first byte of the new "%%Page:" line. This has to come
// before parsePageLine, while lastPage still names the page that is ending. The first page has
// none to close, so it skips the nesting check.
int32_t pageStart(DscDocument* document) {
    document->status = 700;
    if (document->pageCount > 0) {
        endLastPageAt(document, lineStart(document));
        if (checkNesting(document) != 0) {
            return kDscStop;
        }
    }
    return parsePageLine(document);
}

} // namespace

// Works in two states. Before the first "%%Page:" it moves the end of the section before the pages
// forward, line by line; after it, lines move the end of the last page, so that end is up to date
// even if the input stops without a trailer.
int32_t handlePageLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPrePage) {
        if (lineBegins(document, "%%Page:")) {
            document->section = DscSectionPage;
            return pageStart(document);
        }
        *latestSectionEnd(document) = lineStart(document);
        // A document without pages: the trailer's handler gets this same line again.
        if (lineBegins(document, "%%Trailer") || lineBegins(document, "%%EOF")) {
            document->section = DscSectionPreTrailer;
            return kDscReexamine;
        }
        return kDscNext;
    }
    if (!lineBegins(document, "%%")) {
        // Most lines of a page: no keyword can match.
        endLastPageAt(document, lineEnd(document));
        return kDscNext;
    }
    if (lineBegins(document, "%%Page:")) {
        return pageStart(document);
    }
    // The page ends before the trailer line, which is then examined again in its new section
    // unless the nesting check stops the parse.
    if (lineBegins(document, "%%Trailer")) {
        endLastPageAt(document, lineStart(document));
        document->section = DscSectionPreTrailer;
        return checkNesting(document) != 0 ? kDscStop : kDscReexamine;
    }
    // The section does not change here, so ordinary lines after an "%%EOF" inside the pages extend
    // the last page again.
    if (lineBegins(document, "%%EOF")) {
        endLastPageAt(document, lineStart(document));
        return checkNesting(document) != 0 ? kDscStop : kDscNext;
    }
    int32_t result = kDscNext;
    // Openings of earlier sections are neither looked up nor reported within a page; they only
    // extend it, with status 0.
    if (!lineBegins(document, "%%BeginPreview") && !lineBegins(document, "%%BeginDefaults") &&
        !lineBegins(document, "%%BeginProlog") && !lineBegins(document, "%%BeginSetup")) {
        const BodyKeyword* entry = matchBodyKeyword(
            document, {kPageKeywords, kPageAttributeKeywords, kPaperKeywords, kBlockKeywords});
        if (entry == nullptr) {
            document->status = kDscUnknownComment;
            reportUnknown(document);
        } else {
            document->status = entry->number;
            result = pageComment(document, *entry);
        }
    }
    // Any other result leaves the page's end where the line before put it.
    if (result == kDscNext) {
        endLastPageAt(document, lineEnd(document));
    }
    return result;
}
