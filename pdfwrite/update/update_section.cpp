// SPDX-License-Identifier: AGPL-3.0-or-later
// The finishing step's update of an existing own file: one section for the
// page mode, committed, or taken back on any failure.
#include "base/result.h"
#include "pdfwrite/update/existing_target.h"
#include "pdfwrite/update/section_commit.h"
#include "pdfwrite/update/update_section_writer.h"
#include <pdffilter/kernel_services.h>

Result writeUpdateSection(SaveContext& context) {
    switch (context.update.pageMode) {
    case kPageModeAppend:
    case kPageModeInsert:
        return writePageTreeUpdate(context);
    case kPageModeReplace:
        return writePageReplacement(context);
    default:
        // Nothing written: the fields keep what the file had.
        context.update.section.committed = context.update.target.fields;
        return kResultOk;
    }
}

namespace {

Result writeAndCommit(SaveContext& context) {
    const int32_t file = context.file.handle();
    if (auto r = writeUpdateSection(context); !r.ok()) return r;
    const int32_t length = kernelFileSeek(file, 0, kKernelSeekEnd);
    if (length < 0) {
        return kResultWriteFailed;
    }
    HeaderFields fields = context.update.section.committed;
    fields.length = length;
    return commitSection(file, context.request->fileName, fields);
}

} // namespace

Result updateExistingTarget(SaveContext& context) {
    const Result result = writeAndCommit(context);
    if (!result.ok()) {
        // A full disk, a file size limit, a failed write or flush: the file
        // goes back to what it was, so that it stays readable as before and
        // the next update, once there is room, is accepted.
        (void)takeBackSection(context.file.handle(), context.request->fileName,
                              context.update.target.fields);
    }
    return result;
}
