// SPDX-License-Identifier: AGPL-3.0-or-later
// A new file: the header block, the information dictionary (1), the
// catalog (2), the page groups, the page tree (3), the encryption
// dictionary (4, when encrypted), the cross-reference table and the
// trailer. Its pages' groups follow each other, each numbered on from the
// one before (base/own_file_format.h), as appends would number them; the
// header block names the last one, which a later update numbers on from.
#pragma once

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Writes the whole file of one page from the current position (0). Gives 1
// or a negative result; a failed file is left as far as it was written.
[[nodiscard]] Result writeNewFile(SaveContext& context);

// The group of the page of index page (from 0): the first group follows
// objects 1 to 3 (and 4 when encrypted), and each one the one before.
[[nodiscard]] PageGroupObjects newFileGroup(const SaveContext& context, int32_t page);

// The largest page count whose objects a file can number (/Size in 32 bits,
// with room for the groups a later update adds).
[[nodiscard]] int32_t maxNewFilePages();

// The part before the first page group, from the current position (0): the
// header block, whose fields name the group of the last of pageCount pages,
// and objects 1 and 2.
[[nodiscard]] Result writeNewFileHead(SaveContext& context, int32_t pageCount);

// The part after the last page group: the page tree listing the groups of
// pageCount pages in order, the encryption dictionary, the cross-reference
// table of every recorded object and the trailer.
[[nodiscard]] Result writeNewFileTail(SaveContext& context, int32_t pageCount);

// The cross-reference table of objects 1 to the number of recorded
// offsets, from objectOffsets.
[[nodiscard]] Result writeCrossReferenceTable(SaveContext& context);
