// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc/dsc_page_comments.h"
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_store.h"
#include "dsc/dsc_values.h"

namespace {

// Reads the comments that describe pages, taking each value from the current line at a fixed
// offset equal to the keyword's length. parsePageLine appends to the document's page list, while
// handlePageAttribute picks a handler by action and lets it write through the caller's pointers,
// so the same code serves one page or the defaults. A medium or matrix that can't be read is
// reported and parsing goes on.
constexpr uint32_t kPageValues = 7;       // after "%%Page:"
constexpr uint32_t kMediaNameValues = 12; // after "%%PageMedia:" and "%%PaperSize:"
constexpr uint32_t kViewingValues = 21;   // after "%%ViewingOrientation:"
constexpr uint32_t kPageBoxValues = 18;   // after "%%PageOrientation:" and "%%PageBoundingBox:"
constexpr size_t kLabelCapacity = 256;
constexpr size_t kMediaNameCapacity = 255;

bool isWhiteSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The first match in table order wins. Entries without a name are skipped because equalsNoCase
// reads through both pointers.
const DscMedia* declaredMediaNamed(const DscDocument* document, const char* name) {
    for (uint32_t i = 0; i < document->mediaCount; ++i) {
        const DscMedia* entry = document->media[i];
        if (entry->name != nullptr && equalsNoCase(entry->name, name)) {
            return entry;
        }
    }
    return nullptr;
}

// *target is written only on a match, so an unknown name leaves the earlier medium in place. The
// pointer stored is to the table's own entry, not to a copy.
int32_t lookUpMedia(DscDocument* document, const DscMedia** target, bool knownToo) {
    const DscValueText value = valueText(document, kMediaNameValues);
    char name[kMediaNameCapacity];
    size_t consumed = 0;
    readText(name, sizeof name, value.bytes, value.length, &consumed);
    const DscMedia* found = declaredMediaNamed(document, name);
    // The declared media are searched first, so a document's own entry takes precedence over a
    // known one of the same name.
    if (found == nullptr && knownToo) {
        found = knownMediaNamed(name);
    }
    if (found == nullptr) {
        reportUnknown(document);
    } else {
        *target = found;
    }
    return kDscNext;
}

} // namespace

int32_t parsePageLine(DscDocument* document) {
    const DscValueText value = valueText(document, kPageValues);
    char label[kLabelCapacity];
    size_t consumed = 0;
    readText(label, sizeof label, value.bytes, value.length, &consumed);
    size_t i = consumed;
    while (i < value.length && isWhiteSpace(value.bytes[i])) {
        ++i;
    }
    const int32_t ordinal = leadingDecimal(value.bytes + i, value.length - i);
    // The first page may have any ordinal; after page 4 only 5 is in sequence. The sum is done in
    // 64 bits because adding 1 to the largest int32_t would overflow.
    const bool inSequence =
        document->pageCount == 0 ||
        int64_t{ordinal} == int64_t{document->pages[document->pageCount - 1].ordinal} + 1;
    if (ordinal == 0 || label[0] == '\0' || !inSequence) {
        // Ignore drops the line without adding a page, and stop ends the scan. Any other answer
        // adds the page with the label and ordinal as read.
        const int32_t answer = askAboutLine(document, kDscQuestionPageOrdinal);
        if (answer == kDscAnswerIgnore) {
            return kDscNext;
        }
        if (answer == kDscAnswerStop) {
            return kDscStop;
        }
    }
    const uint32_t countBefore = document->pageCount;
    const int32_t added = addPage(document, ordinal, label);
    // Only a grown count proves that the last entry is the new page; otherwise these writes would
    // change the previous page, or index before the array when there is none.
    if (document->pageCount > countBefore) {
        DscPage& page = document->pages[document->pageCount - 1];
        page.begin = lineStart(document);
        page.end = page.begin;
    }
    return added == 0 ? kDscNext : kDscFailed;
}

int32_t handlePageMedia(DscDocument* document, const DscMedia** target) {
    return lookUpMedia(document, target, false);
}

int32_t handlePaperSize(DscDocument* document, const DscMedia** target) {
    return lookUpMedia(document, target, true);
}

int32_t handleViewingOrientation(DscDocument* document, DscMatrix** target) {
    // The old matrix goes before the new values are read, so a malformed line leaves *target null
    // rather than pointing at released memory.
    dscRelease(document, *target);
    *target = nullptr;
    const DscValueText value = valueText(document, kViewingValues);
    size_t position = skipBlanks(value.bytes, value.length);
    float numbers[4] = {};
    for (float& number : numbers) {
        size_t consumed = 0;
        number = readReal(value.bytes + position, value.length - position, &consumed);
        // Zero is a valid number, so only the consumed count shows a failed read. "1 0 0" fails on
        // the fourth pass, before anything is allocated.
        if (consumed == 0) {
            reportUnknown(document);
            return kDscNext;
        }
        position += consumed;
    }
    auto* matrix = static_cast<DscMatrix*>(dscAllocate(document, sizeof(DscMatrix)));
    if (matrix == nullptr) {
        return kDscFailed;
    }
    *matrix = DscMatrix{numbers[0], numbers[1], numbers[2], numbers[3]};
    *target = matrix;
    return kDscNext;
}

int32_t handlePageAttribute(DscDocument* document, BodyAction action,
                            const PageAttributes& attributes) {
    switch (action) {
    case BodyAction::PageMedia:
        return handlePageMedia(document, attributes.media);
    case BodyAction::PaperSize:
        return handlePaperSize(document, attributes.media);
    case BodyAction::PageOrientation:
        return handleOrientation(document, attributes.orientation, kPageBoxValues);
    case BodyAction::PageBoundingBox:
        return handleBoundingBox(document, attributes.boundingBox, kPageBoxValues);
    case BodyAction::ViewingOrientation:
        return handleViewingOrientation(document, attributes.viewingOrientation);
    default:
        return kDscNext;
    }
}
