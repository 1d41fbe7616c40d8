// SPDX-License-Identifier: AGPL-3.0-or-later
// The handlers of the scanner's sections. Each serves the pre- form and the
// proper form of its section, sets status to the comment number of the line
// and gives a DscHandlerResult.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

[[nodiscard]] int32_t handleHeaderLine(DscDocument* document);   // Comments
[[nodiscard]] int32_t handlePreviewLine(DscDocument* document);  // PrePreview, Preview
[[nodiscard]] int32_t handleDefaultsLine(DscDocument* document); // PreDefaults, Defaults
[[nodiscard]] int32_t handlePrologLine(DscDocument* document);   // PreProlog, Prolog
[[nodiscard]] int32_t handleSetupLine(DscDocument* document);    // PreSetup, Setup
[[nodiscard]] int32_t handlePageLine(DscDocument* document);     // PrePage, Page
[[nodiscard]] int32_t handleTrailerLine(DscDocument* document);  // PreTrailer, Trailer

// At the end of a prolog, setup or page: asks about every Begin/End counter
// left open, then clears the four counters. Gives 1 when the parse is to
// stop, else 0.
[[nodiscard]] int32_t checkNesting(DscDocument* document);

// Continuation lines ("%%+") read their values after these three bytes.
inline constexpr uint32_t kContinuationValues = 3;

// A continuation line ("%%+") keeps the keyword of the line it continues;
// any other line is copied into keywordLine (zero-filled behind it). Gives
// true for a continuation.
[[nodiscard]] bool takeKeywordLine(DscDocument* document);
