// SPDX-License-Identifier: AGPL-3.0-or-later
// The update that the operation byte of an update target's input asks for.
// Below 0x80 the byte deletes page (int8) byte; from 0x80 bits 5 and 6
// choose append, insert, replace or an append with the owner password
// "owner", and the low five bits less 2 give the page number (-1 appends,
// whatever the operation).
#pragma once

#include <cstdint>

namespace fuzzsupport {

struct UpdateOperation {
    bool deletion = false;
    int32_t deletedPage = 0;        // of a deletion
    int32_t pageNumber = 0;         // FileOptions pageNumber of a save
    int32_t flags = 0;              // FileOptions flags of a save
    const char* ownerPassword = ""; // of a save
    int32_t pageChange = 0;         // of the page count, once the update is done
};

UpdateOperation updateOperationOf(uint8_t byte);

} // namespace fuzzsupport
