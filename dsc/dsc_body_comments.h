// SPDX-License-Identifier: AGPL-3.0-or-later
// Keyword tables of the prolog, setup and page sections, and the Begin/End
// block counters they share.
#pragma once

#include "dsc/dsc_document.h"
#include "dsc/dsc_handler.h"

#include <cstdint>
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

// The first entry whose keyword the current line begins with, or null.
[[nodiscard]] inline const BodyKeyword* matchBodyKeyword(const DscDocument* document,
                                                         std::span<const BodyKeyword> table) {
    for (const BodyKeyword& entry : table) {
        if (lineBegins(document, entry.keyword)) {
            return &entry;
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
