// SPDX-License-Identifier: AGPL-3.0-or-later
// The preview, defaults, prolog and setup sections, and the Begin/End check
// at the end of a prolog, setup or page.
#include "dsc/dsc_sections.h"
#include "dsc/dsc_body_comments.h"
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_page_comments.h"

#include <cstdio>
#include <cstring>

namespace {

// The setup's own comments; it also knows the paper comments.
constexpr BodyKeyword kSetupKeywords[] = {
    {"%%BeginFeature:", 505, BodyAction::FeatureBegin},
    {"%%EndFeature", 506, BodyAction::FeatureEnd},
    {"%%Feature:", 603, BodyAction::NothingStored},
    {"%%BeginResource:", 507, BodyAction::ResourceBegin},
    {"%%EndResource", 508, BodyAction::ResourceEnd},
};

// Lines that only extend the section they stand in: those that do not begin
// "%%", and the section openings that do not end the section.
bool onlyExtends(const DscDocument* document, std::initializer_list<std::string_view> openings) {
    if (!lineBegins(document, "%%")) {
        return true;
    }
    for (std::string_view opening : openings) {
        if (lineBegins(document, opening)) {
            return true;
        }
    }
    return false;
}

// An optional section (preview, defaults, setup): the keyword that opens
// it, the comment number of that line, where its extent goes, and the
// section that follows when it is absent.
struct OptionalSection {
    std::string_view opening;
    int32_t number;
    // begin and end are references to the document's own fields, so beforeOptionalSection writes
    // the extent straight into the document.
    uint32_t& begin;
    uint32_t& end;
    DscSection section;
    DscSection absent;
};

// A line before an optional section: an empty line passes, the opening
// begins the section, and any other line shows that it is absent.
int32_t beforeOptionalSection(DscDocument* document, const OptionalSection& optional) {
    // The section stays undecided after an empty line, and no extent changes.
    if (isEmptyLine(document)) {
        return kDscNext;
    }
    if (lineBegins(document, optional.opening)) {
        document->status = optional.number;
        optional.begin = lineStart(document);
        // The end starts at the end of the opening line, so the extent is complete even when no
        // further line follows.
        optional.end = lineEnd(document);
        document->section = optional.section;
        return kDscNext;
    }
    // The same line is offered to the next section: an absent preview passes it to the defaults,
    // and absent defaults to the prolog, without losing it.
    document->section = optional.absent;
    return kDscReexamine;
}

// A comment line of the prolog or setup: counters, or unknown.
void countOrReport(DscDocument* document, BodyKeywordTables tables) {
    // The comment number goes into status for known keywords. Apart from block counting nothing is
    // stored, so keywords that carry a value, such as the setup's paper size, must be handled by
    // the caller first.
    const BodyKeyword* entry = matchBodyKeyword(document, tables);
    if (entry == nullptr) {
        document->status = kDscUnknownComment;
        reportUnknown(document);
        return;
    }
    document->status = entry->number;
    (void)countBlock(document, entry->action);
}

// The Begin/End check at the end of a prolog, setup or page.
int32_t endWithCheck(DscDocument* document, int32_t result) {
    // Callers set the section's end and the next section before this, so both stand even when the
    // answer stops the parse.
    return checkNesting(document) != 0 ? kDscStop : result;
}

// A line that belongs to a later section ends the prolog at its first byte, while "%%EndProlog" is
// itself part of the prolog. With the line at bytes 800 to 812, "%%BeginSetup" gives endProlog 800
// and "%%EndProlog" gives 812.
int32_t prologBody(DscDocument* document) {
    if (lineBegins(document, "%%BeginSetup") || lineBegins(document, "%%Page:") ||
        lineBegins(document, "%%Trailer") || lineBegins(document, "%%EOF")) {
        document->endProlog = lineStart(document);
        document->section = DscSectionPreSetup;
        return endWithCheck(document, kDscReexamine);
    }
    if (lineBegins(document, "%%EndProlog")) {
        document->status = 502;
        document->endProlog = lineEnd(document);
        document->section = DscSectionPreSetup;
        return endWithCheck(document, kDscNext);
    }
    if (!onlyExtends(document, {"%%BeginPreview", "%%BeginDefaults", "%%BeginProlog"})) {
        countOrReport(document, {kBlockKeywords});
    }
    document->endProlog = lineEnd(document);
    return kDscNext;
}

} // namespace

// Asks one question for each kind of block whose depth is not 0, in the order of the table, until
// an answer is to stop. Gives 1 for a stop and 0 otherwise.
int32_t checkNesting(DscDocument* document) {
    struct Counter {
        int32_t* depth;
        const char* name;
    };
    const Counter counters[] = {{&document->fontDepth, "Font"},
                                {&document->featureDepth, "Feature"},
                                {&document->resourceDepth, "Resource"},
                                {&document->procSetDepth, "ProcSet"}};
    bool stop = false;
    for (const Counter& counter : counters) {
        if (stop || *counter.depth == 0) {
            continue;
        }
        // The question carries the line and the block left open; it is only
        // composed for a hook that reads it.
        uint8_t text[254 + 128];
        uint32_t n = 0;
        if (document->decisionHook != nullptr) {
            // The line is cut to 254 bytes, which leaves 128 for the text after it. That text
            // needs at most 98 bytes and a terminator with both names at their limit of 40. A line
            // of 300 bytes with an open "Font" gives 254 + 26 = 280.
            n = document->lineLength < 254 ? document->lineLength : 254;
            if (n > 0) {
                std::memcpy(text, document->line, n);
            }
            const int written =
                std::snprintf(reinterpret_cast<char*>(text) + n, sizeof text - n,
                              "\n%%%%Begin%.40s: / %%%%End%.40s\n", counter.name, counter.name);
            n += written > 0 ? static_cast<uint32_t>(written) : 0;
        }
        // Without a hook n is still 0, so the question goes out with an empty text.
        stop = askQuestion(document, kDscQuestionOpenBlock, text, n) == kDscAnswerStop;
    }
    // Cleared whatever the answer, so that a block left open in the prolog is not asked about
    // again at the end of the setup or of a page.
    document->fontDepth = 0;
    document->featureDepth = 0;
    document->resourceDepth = 0;
    document->procSetDepth = 0;
    return stop ? 1 : 0;
}

// The preview ends at its "%%EndPreview" line, which it includes, or before the opening of another
// section when that line is absent.
int32_t handlePreviewLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPrePreview) {
        return beforeOptionalSection(document, {"%%BeginPreview", 301, document->beginPreview,
                                                document->endPreview, DscSectionPreview,
                                                DscSectionPreDefaults});
    }
    // Tested before isSectionStart, so that a repeated opening extends the preview instead of
    // ending it.
    if (lineBegins(document, "%%BeginPreview")) {
        document->endPreview = lineEnd(document);
        return kDscNext;
    }
    if (isSectionStart(document->line, document->lineLength)) {
        document->endPreview = lineStart(document);
        document->section = DscSectionPreDefaults;
        return kDscReexamine;
    }
    if (lineBegins(document, "%%EndPreview")) {
        document->status = 302;
        document->endPreview = lineEnd(document);
        document->section = DscSectionPreDefaults;
        return kDscNext;
    }
    // Preview data lines begin with a single "%": "% 00FF" passes, while "00FF" or an unexpected
    // "%%" comment is reported. Reported lines still belong to the preview's extent.
    if (!(lineByte(document, 0) == '%' && lineByte(document, 1) != '%')) {
        document->status = kDscUnknownComment;
        reportUnknown(document);
    }
    document->endPreview = lineEnd(document);
    return kDscNext;
}

// Only page attributes are known here. They go through the same handler as a page's own comments,
// but into the document's fields, where they serve as defaults.
int32_t handleDefaultsLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPreDefaults) {
        return beforeOptionalSection(document, {"%%BeginDefaults", 401, document->beginDefaults,
                                                document->endDefaults, DscSectionDefaults,
                                                DscSectionPreProlog});
    }
    // A stray preview or defaults opening does not end the section; onlyExtends lets it pass
    // further down.
    if (isSectionStart(document->line, document->lineLength) &&
        !lineBegins(document, "%%BeginPreview") && !lineBegins(document, "%%BeginDefaults")) {
        document->endDefaults = lineStart(document);
        document->section = DscSectionPreProlog;
        return kDscReexamine;
    }
    if (lineBegins(document, "%%EndDefaults")) {
        document->status = 402;
        document->endDefaults = lineEnd(document);
        document->section = DscSectionPreProlog;
        return kDscNext;
    }
    int32_t result = kDscNext;
    if (!onlyExtends(document, {"%%BeginPreview", "%%BeginDefaults"})) {
        const BodyKeyword* entry = matchBodyKeyword(document, {kPageAttributeKeywords});
        if (entry == nullptr) {
            document->status = kDscUnknownComment;
            reportUnknown(document);
        } else {
            document->status = entry->number;
            result = handlePageAttribute(document, entry->action,
                                         {&document->defaultMedia, &document->orientation,
                                          &document->defaultPageBoundingBox,
                                          &document->viewingOrientation});
        }
    }
    // The extent grows only over lines whose handling lets the parse go on normally.
    if (result == kDscNext) {
        document->endDefaults = lineEnd(document);
    }
    return result;
}

// The prolog needs no opening comment: the first line that does not open another section begins
// it, even an empty one, which the other optional sections would skip.
int32_t handlePrologLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPreProlog) {
        if (isSectionStart(document->line, document->lineLength) &&
            !lineBegins(document, "%%BeginProlog")) {
            // The prolog is absent; its begin and end are left untouched.
            document->section = DscSectionPreSetup;
            return kDscReexamine;
        }
        document->status = 501;
        document->beginProlog = lineStart(document);
        document->endProlog = lineEnd(document);
        document->section = DscSectionProlog;
        // The opening line is complete here. A prolog that begins without it has a first line with
        // content of its own, which must still go through prologBody.
        if (lineBegins(document, "%%BeginProlog")) {
            return kDscNext;
        }
    }
    return prologBody(document);
}

// Like the prolog, the setup ends before a line of a later section or after its own "%%EndSetup",
// and both ways check for open blocks. The counts cover the setup alone, because the prolog's end
// has cleared them.
int32_t handleSetupLine(DscDocument* document) {
    document->status = 0;
    if (document->section == DscSectionPreSetup) {
        return beforeOptionalSection(document,
                                     {"%%BeginSetup", 601, document->beginSetup, document->endSetup,
                                      DscSectionSetup, DscSectionPrePage});
    }
    if (lineBegins(document, "%%Page:") || lineBegins(document, "%%Trailer") ||
        lineBegins(document, "%%EOF")) {
        document->endSetup = lineStart(document);
        document->section = DscSectionPrePage;
        return endWithCheck(document, kDscReexamine);
    }
    if (lineBegins(document, "%%EndSetup")) {
        document->status = 602;
        document->endSetup = lineEnd(document);
        document->section = DscSectionPrePage;
        return endWithCheck(document, kDscNext);
    }
    int32_t result = kDscNext;
    if (!onlyExtends(document,
                     {"%%BeginPreview", "%%BeginDefaults", "%%BeginProlog", "%%BeginSetup"})) {
        const BodyKeyword* entry = matchBodyKeyword(document, {kSetupKeywords, kPaperKeywords});
        // A paper size is the one setup comment whose value is kept. It goes to defaultMedia, the
        // same field that the defaults section fills; the others are only counted or reported.
        if (entry != nullptr && entry->action == BodyAction::PaperSize) {
            document->status = entry->number;
            result = handlePaperSize(document, &document->defaultMedia);
        } else {
            countOrReport(document, {kSetupKeywords, kPaperKeywords});
        }
    }
    if (result == kDscNext) {
        document->endSetup = lineEnd(document);
    }
    return result;
}
