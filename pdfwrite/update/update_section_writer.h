// SPDX-License-Identifier: AGPL-3.0-or-later
// The two incremental-update sections of a save into an existing own file.
// Each writes, at the file's end: a new information dictionary (object 1),
// for append and insert a new page tree (object 3), for replace a new
// version of the replaced page object, the new page's group of seven
// objects, a cross-reference section with only these objects, and a
// trailer chained to the previous one by /Prev that repeats the previous
// trailer's /Encrypt and /ID. Line ends are carriage returns. The writers
// read the update plan's target facts and leave the header fields alone:
// they record in update.section where the section put its objects and what
// the fields are to say once it is committed
// (pdfwrite/update/section_commit.h).
#pragma once

#include "base/own_file_format.h"
#include "base/result.h"
#include "pdfwrite/record_list.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/update/section_text.h"

#include <cstdint>

// Append (pageMode 0) and insert (1; pageNumber within 1 ... pageCount):
// the page tree lists the new page last, or before entry pageNumber - 1.
// Gives 1, kResultWriteFailed, kResultNoMemory (a group object without its
// record), or the failing result of the page group.
[[nodiscard]] Result writePageTreeUpdate(SaveContext& context);

// Replace (pageNumber within 1 ... pageCount): the page object keeps its
// number and place in the page tree and shows the new content and image;
// its former content stream becomes free.
[[nodiscard]] Result writePageReplacement(SaveContext& context);

// The cross-reference lines of the group's seven objects in number order,
// each from its record in objectOffsets. An object without a record gives
// kResultNoMemory (its record was lost, and a subsection missing a line
// would break the file); section may hold part of the lines then.
[[nodiscard]] Result appendGroupEntries(const RecordList& objectOffsets,
                                        const PageGroupObjects& group, SectionText& section);
