// A new file: the header block, the information dictionary (1), the
// catalog (2), the page group, the page tree (3), the encryption dictionary
// (4, when encrypted), the cross-reference table and the trailer.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Writes the whole file from the current position (0). Gives 1 or a
// negative result; a failed file is left as far as it was written.
[[nodiscard]] Result writeNewFile(SaveContext& context);

// The cross-reference table of objects 1 to the number of recorded
// offsets, from objectOffsets.
[[nodiscard]] Result writeCrossReferenceTable(SaveContext& context);
