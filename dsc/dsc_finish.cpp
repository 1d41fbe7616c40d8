// SPDX-License-Identifier: AGPL-3.0-or-later
// The end-of-parse fix-ups and checks.
#include "dsc/dsc_messages.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_store.h"

#include <cstdio>

namespace {

// Every section and page end reaches up to the begin of the next section or
// page that is present; empty ranges are passed over.
void fixSectionEnds(DscDocument* document) {
    // latestEnd points at the end still waiting for the next begin. With endComments 300, a prolog
    // of 320 to 900 and a first page at 950, endComments becomes 320 and endProlog 950. An absent
    // section, 0 to 0, changes nothing.
    uint32_t* latestEnd = &document->endComments;
    const auto follow = [&](uint32_t begin, uint32_t* end) {
        if (begin != 0) {
            *latestEnd = begin;
        }
        // An empty range still closes the end before it but is not waited on itself, so the next
        // begin moves that earlier end further.
        if (begin < *end) {
            latestEnd = end;
        }
    };
    follow(document->beginPreview, &document->endPreview);
    follow(document->beginDefaults, &document->endDefaults);
    follow(document->beginProlog, &document->endProlog);
    follow(document->beginSetup, &document->endSetup);
    for (uint32_t i = 0; i < document->pageCount; ++i) {
        follow(document->pages[i].begin, &document->pages[i].end);
    }
    if (document->beginTrailer != 0) {
        *latestEnd = document->beginTrailer;
    }
}

bool isDeclaredMedia(const DscDocument* document, const DscMedia* medium) {
    // Entries are compared by address, so a null default, or one that merely has the same name,
    // counts as undeclared.
    for (uint32_t i = 0; i < document->mediaCount; ++i) {
        if (document->media[i] == medium) {
            return true;
        }
    }
    return false;
}

} // namespace

// Gives 1 when an answer ends the checks, -1 when a page label cannot be stored, and otherwise 0,
// also for a parse that had already stopped.
int32_t dscFinish(DscDocument* document) {
    if (document == nullptr || document->status == 1) {
        return 0;
    }
    // A line that waited for the LF of its CR is handled now; when it stops
    // the parse ("%%EndComments"), the fix-ups do not run, as for any stop.
    if (dscFeed(document, nullptr, 0) == 1) {
        return 0;
    }
    // Taken only after the feed, whose last line still goes through the section handlers and may
    // add a page.
    DscPage* pages = document->pages;
    const uint32_t pageCount = document->pageCount;
    // Must come before fixSectionEnds, which would close the same gap without a message: a setup
    // of 400 to 700 before a page at 760 now ends at 760.
    if (pageCount > 0 && pages[0].begin != document->endSetup &&
        document->endSetup != document->beginSetup) {
        document->endSetup = pages[0].begin;
        sendMessage(document, "Warning: code included between setup and first page\n");
    }
    if (pageCount > 0 && document->beginTrailer != 0 &&
        pages[pageCount - 1].end != document->beginTrailer) {
        sendMessage(document, "Ignoring earlier misplaced trailer\n");
        sendMessage(document, "and extending pLast page to start of trailer\n");
        pages[pageCount - 1].end = document->beginTrailer;
    }
    fixSectionEnds(document);
    if (document->pagesDeclared == 0 && pageCount == 1) {
        document->pagesDeclared = 1;
    }
    // Widened to 64 bits so that a declared -1 cannot compare equal to a large unsigned count.
    if (int64_t{pageCount} != int64_t{document->pagesDeclared}) {
        const int32_t answer = askQuestion(document, kDscQuestionPageCount, nullptr, 0);
        if (answer == kDscAnswerIgnore) {
            document->pagesDeclared = static_cast<int32_t>(pageCount);
        } else if (answer == kDscAnswerStop) {
            return 1;
        }
    }
    if (document->isEpsf) {
        if (document->boundingBox == nullptr) {
            const int32_t answer = askQuestion(document, kDscQuestionEpsNoBox, nullptr, 0);
            if (answer == kDscAnswerDefault) {
                document->isEpsf = 0;
                return 1;
            }
            if (answer == kDscAnswerStop) {
                return 1;
            }
        }
        // Seen as unsigned, a negative declared count is above 1 too: -1 becomes 4294967295.
        if (document->isEpsf &&
            (pageCount > 1 || static_cast<uint32_t>(document->pagesDeclared) > 1)) {
            const int32_t answer = askQuestion(document, kDscQuestionEpsPages, nullptr, 0);
            if (answer == kDscAnswerDefault) {
                document->isEpsf = 0;
            } else if (answer == kDscAnswerStop) {
                return 1;
            }
        }
    }
    // A single medium becomes the default unasked; with several, a default outside the list, or
    // none at all, raises the question.
    if (document->mediaCount == 1 && document->defaultMedia == nullptr) {
        document->defaultMedia = document->media[0];
    } else if (document->mediaCount > 1 && !isDeclaredMedia(document, document->defaultMedia)) {
        const int32_t answer = askQuestion(document, kDscQuestionDefaultMedia, nullptr, 0);
        if (answer == kDscAnswerIgnore) {
            document->defaultMedia = document->media[0];
        } else if (answer == kDscAnswerStop) {
            return 1;
        }
    }
    for (uint32_t i = 0; i < pageCount; ++i) {
        if (pages[i].label == nullptr || pages[i].label[0] == '\0') {
            char label[16];
            std::snprintf(label, sizeof label, "%d", static_cast<int>(i + 1));
            // The text is in a local buffer, so the page needs a stored copy. A failure leaves the
            // labels already given to earlier pages in place.
            pages[i].label = storeCopy(document, label);
            if (pages[i].label == nullptr) {
                return -1;
            }
        }
    }
    return 0;
}
