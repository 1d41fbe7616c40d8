// SPDX-License-Identifier: AGPL-3.0-or-later
#include "fuzz/support/update_operation.h"

#include <pdffilter/records.h>

namespace fuzzsupport {

namespace {

// Decodes one input byte into a page deletion or a save, together with the change in page count
// that the fuzz targets check afterwards.
enum Operation { kAppend = 0, kInsert = 1, kReplace = 2, kAppendWithOwner = 3 };

} // namespace

UpdateOperation updateOperationOf(uint8_t byte) {
    UpdateOperation update;
    if (byte < 0x80) {
        update.deletion = true;
        update.deletedPage = static_cast<int8_t>(byte);
        update.pageChange = -1;
        return update;
    }
    // Example: 0xc3 gives operation 2 (replace) and page 3 - 2 = 1, so the page count stays; 0xc1
    // gives page -1, which appends and adds one page.
    const int operation = (byte >> 5) & 3;
    const int32_t page = (byte & 0x1f) - 2;
    update.pageNumber = operation == kAppend || operation == kAppendWithOwner ? kPageAppend : page;
    update.flags = operation == kInsert    ? kSaveOptionInsert
                   : operation == kReplace ? kSaveOptionReplace
                                           : 0;
    update.ownerPassword = operation == kAppendWithOwner ? "owner" : "";
    // Page -1 appends whatever the operation asks for.
    update.pageChange = operation == kReplace && page != kPageAppend ? 0 : 1;
    return update;
}

} // namespace fuzzsupport
