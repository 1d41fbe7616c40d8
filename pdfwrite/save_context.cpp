// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/save_context.h"

#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

// Ends a save by handing the rows back and closing the file before the members are destroyed, so a
// leftover private file is already closed when its owner removes it.
SaveContext::~SaveContext() {
    finishRowServices();
    file.close();
    update.target.pageObjects.clear();
    objectOffsets.clear();
    encryption = EncryptionState{};
}

void SaveContext::finishRowServices() {
    // A coded picture never sets rowBuffer, and the reset below clears it, so finishRows runs at
    // most once per prepareRows.
    if (rowBuffer == nullptr || request == nullptr || request->finishRows == nullptr) {
        return;
    }
    int32_t flags = request->flags;
    (void)request->finishRows(request->bitmap, &preparedBitmap, &flags, &rowBuffer,
                              &conversionInfo);
    request->flags = flags;
    rowBuffer = nullptr;
    preparedBitmap = nullptr;
    conversionInfo = nullptr;
}

Result SaveContext::recordObjectOffset(int32_t objectNumber, int32_t offset) {
    // Seeking by 0 only reports the position, so the next write is not moved.
    if (offset == 0) {
        offset = kernelFileSeek(file.handle(), 0, kKernelSeekCurrent);
        if (offset < 0) {
            return kResultReadFailed;
        }
    }
    pendingOffset.offset = offset;
    pendingOffset.objectNumber = objectNumber;
    return objectOffsets.append(&pendingOffset, sizeof pendingOffset) ? kResultOk : kResultNoMemory;
}
