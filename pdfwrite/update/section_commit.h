// SPDX-License-Identifier: AGPL-3.0-or-later
// Making an update section part of an own file, or taking it back.
//
// A section is appended first; only then do the header fields (bytes 23 to
// 38, the length stamp among them) name it, in one write between two
// flushes. Until that write the file's stamp still gives the old length, so
// a failed or interrupted update leaves the old file plus an unstamped tail,
// which takeBackSection (or a repair after a crash) cuts off again.
#pragma once

#include "base/result.h"
#include "pdfwrite/update/own_file_readers.h"

#include <cstdint>

// Flushes the section written at the end, writes the four fields at byte 23
// in one write and flushes again. 1, kResultWriteFailed (a short write or
// a failed flush) or kResultReadFailed (a seek failed). The position is
// left at the file's end. name is the name file was opened with
// (pdfwrite/file_durability.h).
[[nodiscard]] Result commitSection(int32_t file, const char* name, const HeaderFields& fields);

// Puts back the fields the update found (when they differ from the file's)
// and cuts the file back to found.length, so that it is byte-identical to
// the file before the update. 1, or kResultWriteFailed when the file could
// not be restored.
[[nodiscard]] Result takeBackSection(int32_t file, const char* name, const HeaderFields& found);
