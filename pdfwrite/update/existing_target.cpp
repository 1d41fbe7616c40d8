// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/existing_target.h"

#include "base/result.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

namespace {

// Fills the update plan from the target file, then fits the requested page mode to the page count
// found there. The readers run in sequence on one open file, and the first failure ends the run,
// so the plan may then be partly filled.
Result settlePageMode(UpdatePlan& plan) {
    if (plan.pageMode == kPageModeReplace &&
        (plan.pageNumber < 1 || plan.pageNumber > plan.target.pageCount)) {
        return kResultInvalidRequest;
    }
    // In a target of 5 pages, an insert at 6 becomes an append, one at 0 goes to page 1, and one
    // at 5 stays as it is.
    if (plan.pageMode == kPageModeInsert) {
        if (plan.pageNumber > plan.target.pageCount) {
            plan.pageMode = kPageModeAppend;
        } else if (plan.pageNumber < 1) {
            plan.pageNumber = 1;
        }
    }
    return kResultOk;
}

} // namespace

Result readExistingTarget(SaveContext& context) {
    const int32_t file = context.file.handle();
    TargetFacts& target = context.update.target;
    if (auto r = checkLengthStamp(file); !r.ok()) return r;
    if (auto r = readPageList(file, &target.pageCount, target.pageObjects); !r.ok()) return r;
    if (auto r = readPreviousXref(file, &target.previousXref); !r.ok()) return r;
    if (auto r = readHeaderField(file, kHeaderLastGroupField, &target.lastGroupFirstObject);
        !r.ok())
        return r;
    if (auto r = readHeaderField(file, kHeaderSizeField, &target.sizeField); !r.ok()) return r;
    // Both fields were stored unchecked; they can only be judged together, since the group must
    // end at or below the size.
    if (auto r = checkGroupFields(target.lastGroupFirstObject, target.sizeField); !r.ok()) return r;
    if (auto r = readTrailerSecurity(file, &target.trailer); !r.ok()) return r;
    // The fields as found are what a failed update restores; the length
    // field equals the file's length (checked above).
    if (auto r = readHeaderFields(file, &target.fields); !r.ok()) return r;
    // Comes last because it compares against the pageCount that readPageList stored.
    return settlePageMode(context.update);
}
