// SPDX-License-Identifier: AGPL-3.0-or-later
// The steps of a save into a file this filter wrote earlier (append,
// insert, replace): reading the target's page list and header fields,
// checking its passwords, writing the update section. The save driver
// calls them in this order; nothing is written to the target before
// writeUpdateSection.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstdint>

// Runs after the own-file header test, with file open: checks the length
// stamp, reads the page list, the previous cross-reference position, the
// header fields at bytes 27 and 31 and the newest trailer's security
// entries, and settles the page mode (replace outside 1 ... page count gives
// kResultInvalidRequest; insert past the last page appends, insert before
// page 1 inserts as page 1). Gives 1 or a negative result; nothing is
// written, and the file position is restored.
[[nodiscard]] Result readExistingTarget(SaveContext& context);

// The password step of an existing target (file is closed meanwhile; the
// target's trailer entries have been read). A target whose trailer has no
// /Encrypt is written without encryption, and refused with
// kResultInvalidRequest when passwords are given (an update section cannot
// encrypt an existing file). An encrypted target is opened through the PDF
// reader with the passwords (none counts as the empty user password); when
// it opens, the section is encrypted with the file's own key. Gives 1,
// kResultPasswordRequired, kResultWrongPassword, kResultDamaged,
// kResultInvalidRequest or kResultNoMemory.
[[nodiscard]] Result checkTargetPasswords(SaveContext& context, const char* userPassword,
                                          const char* ownerPassword, int32_t use128BitKey,
                                          int32_t permissions);

// Writes the incremental update section for pageMode at the file's end,
// without touching the header fields; writes nothing and gives 1 when
// pageMode is not append, insert or replace.
[[nodiscard]] Result writeUpdateSection(SaveContext& context);

// The finishing step for an existing target: writes the section and commits
// it (pdfwrite/update/section_commit.h), stamping the new length. On any
// failure the file is cut back to the bytes and fields it had when the save
// found it, and the failure is given (kResultInvalidRequest at the size
// limit, kResultWriteFailed for a short write or a failed flush, ...).
[[nodiscard]] Result updateExistingTarget(SaveContext& context);
