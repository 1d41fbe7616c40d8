// SPDX-License-Identifier: AGPL-3.0-or-later
// Values that a DSC header defers to the trailer ("(atend)"), read from the
// end of the file: readers of the header alone never reach a trailer that
// lies beyond their bounded read.
#pragma once

#include "base/result.h"
#include "dsc/dsc_document.h"

#include <cstdint>

// At most this many 1024-byte blocks before the end of the PostScript part
// are read for its trailer.
inline constexpr int32_t kDscTrailerBlockLimit = 8;

// Parses the trailer of the file's PostScript part: the last line beginning
// "%%Trailer" within the last kDscTrailerBlockLimit blocks, and every line
// after it, through the trailer handlers. Gives kResultOk with a finished
// document that the caller releases with dscDestroy (its trailer values
// set, nothing else; no field set when no trailer was found); otherwise
// *trailer is null and the result is kResultNoMemory, kResultReadFailed or
// kResultDscUnreadable.
[[nodiscard]] Result dscScanTrailer(int32_t fileHandle, DscDocument** trailer);

// When the header of document deferred "%%Pages:" or "%%BoundingBox:" to
// the trailer and its parse did not reach a value for them, takes the
// trailer's values (dscScanTrailer) into document. Gives kResultOk (also
// when the trailer gives nothing), or the trailer scan's failure with
// document unchanged.
[[nodiscard]] Result dscReadDeferredValues(int32_t fileHandle, DscDocument* document);
