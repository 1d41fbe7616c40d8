// The steps of a save into a file this filter wrote earlier (append,
// insert, replace): reading the target's page list and header fields,
// checking its passwords, writing the update section. The save driver
// calls these; this build does not update existing files yet, so each
// refuses with kResultInvalidRequest and leaves the target as it was.
#pragma once

#include "pdfwrite/save_context.h"

#include <cstdint>

// Runs after the own-file header test, with file open at an unknown
// position: checks the length stamp, reads the page list, the previous
// cross-reference position and the header fields at bytes 27 and 31, and
// settles the page mode (replace range, insert clamping). Gives 1 or a
// negative result; nothing is written.
[[nodiscard]] int32_t readExistingTarget(SaveContext& context);

// The password check of an existing encrypted target; on success it has set
// up encryption with the file's own identifier. file is closed meanwhile.
[[nodiscard]] int32_t checkTargetPasswords(SaveContext& context, const char* userPassword,
                                           const char* ownerPassword, int32_t use128BitKey,
                                           int32_t permissions);

// Writes the incremental update section for pageMode; writes nothing and
// gives 1 when pageMode is not append, insert or replace.
[[nodiscard]] int32_t writeUpdateSection(SaveContext& context);
