// SPDX-License-Identifier: AGPL-3.0-or-later
// Keyword tables of the prolog, setup and page sections, and the Begin/End
// block counters they share.
#pragma once

#include "dsc/dsc_document.h"
#include "dsc/dsc_handler.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

enum class BodyAction {
    FontBegin,
    FontEnd,
    FeatureBegin,
    FeatureEnd,
    ResourceBegin,
    ResourceEnd,
    ProcSetBegin,
    ProcSetEnd,
    NothingStored,
    PageMedia,
    PaperSize,
    PageOrientation,
    PageBoundingBox,
    ViewingOrientation,
};

struct BodyKeyword {
    std::string_view keyword;
    int32_t number;
    BodyAction action;
};

// Comment number of a "%%" line that no table knows.
inline constexpr int32_t kDscUnknownComment = 100;

// The Begin/End blocks that countBlock counts, known in the prolog and in
// every page.
inline constexpr BodyKeyword kBlockKeywords[] = {
    {"%%BeginFont:", 503, BodyAction::FontBegin},
    {"%%EndFont", 504, BodyAction::FontEnd},
    {"%%BeginFeature:", 505, BodyAction::FeatureBegin},
    {"%%EndFeature", 506, BodyAction::FeatureEnd},
    {"%%BeginResource:", 507, BodyAction::ResourceBegin},
    {"%%EndResource", 508, BodyAction::ResourceEnd},
    {"%%BeginProcSet:", 509, BodyAction::ProcSetBegin},
    {"%%EndProcSet", 510, BodyAction::ProcSetEnd},
};

// The paper comments, known in the setup and in every page.
inline constexpr BodyKeyword kPaperKeywords[] = {
    {"%%PaperColor:", 604, BodyAction::NothingStored},
    {"%%PaperForm:", 605, BodyAction::NothingStored},
    {"%%PaperWeight:", 606, BodyAction::NothingStored},
    {"%%PaperSize:", 607, BodyAction::PaperSize},
};

// The page-level comments that the defaults section gives for every page
// and a page gives for itself.
inline constexpr BodyKeyword kPageAttributeKeywords[] = {
    {"%%PageMedia:", 704, BodyAction::PageMedia},
    {"%%PageOrientation:", 705, BodyAction::PageOrientation},
    {"%%PageBoundingBox:", 706, BodyAction::PageBoundingBox},
    {"%%ViewingOrientation:", 708, BodyAction::ViewingOrientation},
};

// The keywords a section knows: the tables it draws on. No keyword of one
// begins another, so the order of the tables does not change which entry a
// line matches.
using BodyKeywordTables = std::initializer_list<std::span<const BodyKeyword>>;

// The entry whose keyword the current line begins with, or null.
[[nodiscard]] inline const BodyKeyword* matchBodyKeyword(const DscDocument* document,
                                                         BodyKeywordTables tables) {
    for (std::span<const BodyKeyword> table : tables) {
        for (const BodyKeyword& entry : table) {
            if (lineBegins(document, entry.keyword)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

// Raises or lowers a Begin/End counter; gives false for other actions.
// Counters may go negative and saturate instead of wrapping.
[[nodiscard]] inline bool countBlock(DscDocument* document, BodyAction action) {
    const auto raise = [](int32_t& depth) { depth = depth == INT32_MAX ? depth : depth + 1; };
    const auto lower = [](int32_t& depth) { depth = depth == INT32_MIN ? depth : depth - 1; };
    switch (action) {
    case BodyAction::FontBegin:
        raise(document->fontDepth);
        return true;
    case BodyAction::FontEnd:
        lower(document->fontDepth);
        return true;
    case BodyAction::FeatureBegin:
        raise(document->featureDepth);
        return true;
    case BodyAction::FeatureEnd:
        lower(document->featureDepth);
        return true;
    case BodyAction::ResourceBegin:
        raise(document->resourceDepth);
        return true;
    case BodyAction::ResourceEnd:
        lower(document->resourceDepth);
        return true;
    case BodyAction::ProcSetBegin:
        raise(document->procSetDepth);
        return true;
    case BodyAction::ProcSetEnd:
        lower(document->procSetDepth);
        return true;
    default:
        return false;
    }
}
