// SPDX-License-Identifier: AGPL-3.0-or-later
// The DSC parser's operations, in calling order: create a document, feed it
// the stream in pieces of any size, finish it (end-of-parse fix-ups), read
// its fields (dsc/dsc_document.h), destroy it.
#pragma once

#include "dsc/dsc_document.h"

#include <cstdint>

// A new, initialised document from the general heap, or null when memory is
// short. No hook is set; a caller may set the hooks before the first feed.
[[nodiscard]] DscDocument* dscCreate(uintptr_t callerData);

// Hands n bytes of the stream to the parser; n = 0 signals the end of the
// input. Gives -1 without a document or when the first line (or a DOS EPS
// header) cannot be stored, 1 once the parse has stopped (now or earlier,
// for instance at "%%EndComments"), otherwise the comment number of the last
// line handled (0 when none): a request for more input.
[[nodiscard]] int32_t dscFeed(DscDocument* document, const uint8_t* bytes, uint32_t n);

// Ends the input and applies the end-of-parse fix-ups and checks. Gives 0;
// 1 when a question ended the checks early; -1 when a page label could not
// be stored. Does nothing (gives 0) after a stopped parse.
[[nodiscard]] int32_t dscFinish(DscDocument* document);

// Releases everything the document owns and clears it, keeping callerData,
// the hooks, the window bytes and keywordLine; lineNumber becomes 1. A reset
// document parses a new stream from its start; its string store and page
// array are made again when first needed.
void dscReset(DscDocument* document);

// Releases the document and everything it owns; null is allowed.
void dscDestroy(DscDocument* document);
