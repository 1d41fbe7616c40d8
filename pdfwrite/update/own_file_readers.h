// SPDX-License-Identifier: AGPL-3.0-or-later
// Readers of the files this filter wrote: the header block fields, the
// newest page tree, the previous cross-reference offset and the trailer's
// security entries. They find their way through the header block and the
// fixed text positions the writers produce, without parsing the file, and
// they treat every value read from the file as hostile: a value that would
// lead outside the file, or text that is not the writers', gives
// kResultNotOwnFile and nothing is read or written out of bounds.
//
// Each reader notes the file position on entry and seeks back to it before
// it gives 1.
#pragma once

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/record_list.h"

#include <cstdint>

// Reads the four header fields (bytes 23 to 38) as an update finds them. 1 or kResultReadFailed;
// the position is restored.
[[nodiscard]] Result readHeaderFields(int32_t file, HeaderFields* fields);

// Reads the 23 header bytes at offset 0 and gives 1 when they are one of the
// two own headers, kResultNotOwnFile when not (also for a shorter file),
// kResultReadFailed when the read fails. The position is restored.
[[nodiscard]] Result checkOwnHeader(int32_t file);

// 1 when the field at byte 35 equals the file's length; kResultNotOwnFile
// when it differs; kResultReadFailed when it cannot be read.
[[nodiscard]] Result checkLengthStamp(int32_t file);

// One 32-bit header field (byte 23, 27 or 31). 1 or kResultReadFailed.
[[nodiscard]] Result readHeaderField(int32_t file, int32_t fieldOffset, int32_t* value);

// The newest page tree's count and kids, read up to the closing "]" whatever
// their number and length. kResultNotOwnFile when the page tree offset lies
// outside the file, the count is below 1, the kids do not end in "]", or
// their number differs from the count; kResultReadFailed on a read failure;
// kResultNoMemory when the list cannot grow.
[[nodiscard]] Result readPageList(int32_t file, int32_t* pageCount, PageObjectList& pageObjects);

// The offset after the last "startxref" of the file, from its last 20
// bytes. kResultNotOwnFile unless it lies inside the file and points at
// "xref".
[[nodiscard]] Result readPreviousXref(int32_t file, int32_t* value);

// The header fields at 27 and 31 as an update needs them: the newest group's
// first object number and /Size, each plausible (the group lies below /Size,
// and seven more objects fit in 32 bits). kResultNotOwnFile otherwise.
[[nodiscard]] Result checkGroupFields(int32_t lastGroupFirstObject, int32_t sizeField);

// Writes a 32-bit value into a header field and seeks back (only when the
// write succeeded). 1, kResultWriteFailed or kResultReadFailed.
[[nodiscard]] Result writeHeaderField(int32_t file, int32_t fieldOffset, int32_t value);
