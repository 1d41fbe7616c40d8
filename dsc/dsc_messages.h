// SPDX-License-Identifier: AGPL-3.0-or-later
// The parser's messages and questions to its caller, and name comparison.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

// The questions asked at doubtful points; without a decisionHook every
// answer is kDscAnswerDefault.
enum DscQuestion : int32_t {
    kDscQuestionBoundingBox = 0,    // a bounding box does not hold four numbers
    kDscQuestionPageInTrailer = 3,  // "%%Page:" in the trailer while pages exist
    kDscQuestionPageOrdinal = 4,    // a "%%Page:" line out of sequence or unlabelled
    kDscQuestionPageCount = 5,      // pages counted differ from pages declared
    kDscQuestionEpsNoBox = 6,       // an EPS file without a bounding box
    kDscQuestionEpsPages = 7,       // an EPS file with more than one page
    kDscQuestionDefaultMedia = 8,   // several media and none is the default
    kDscQuestionAtend = 9,          // "atend" without parentheses
    kDscQuestionRepeat = 10,        // a value repeated in the header or a page
    kDscQuestionTrailerRepeat = 11, // a trailer value for a field the header set
    kDscQuestionOpenBlock = 12,     // a section or page ends inside a Begin/End block
    kDscQuestionNoNumber = 15,      // "%%Pages:" or "%%BeginData:" without a number
};

inline constexpr int32_t kDscAnswerIgnore = 0;
inline constexpr int32_t kDscAnswerDefault = 1;
inline constexpr int32_t kDscAnswerStop = 2;

// Hands the text to messageHook; without a hook the text is dropped.
void sendMessage(DscDocument* document, const char* text);

// The decisionHook's answer for the question about n bytes of text; 1
// without a hook.
[[nodiscard]] int32_t askQuestion(DscDocument* document, int32_t question, const uint8_t* text,
                                  uint32_t n);
// The question about the current line.
[[nodiscard]] int32_t askAboutLine(DscDocument* document, int32_t question);

// Reports the current line as not recognised in the current section (two
// messages); formats nothing without a messageHook.
void reportUnknown(DscDocument* document);

// The section's name in messages ("pre-Prolog", "EOF", ...).
[[nodiscard]] const char* sectionName(int32_t section);

// True when both texts are equal after converting each character to upper
// case.
[[nodiscard]] bool equalsNoCase(const char* left, const char* right);
