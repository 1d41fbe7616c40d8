// The finishing step's update of an existing own file: one section for the
// page mode, and the size limit's undo.
#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/update/existing_target.h"
#include "pdfwrite/update/update_section_writer.h"

Result writeUpdateSection(SaveContext& context) {
    Result result = kResultOk;
    switch (context.pageMode) {
    case kPageModeAppend:
    case kPageModeInsert:
        result = writePageTreeUpdate(context);
        break;
    case kPageModeReplace:
        result = writePageReplacement(context);
        break;
    default:
        return kResultOk;
    }
    if (!result.ok() && context.sizeLimitReached) {
        // The file's 32-bit offsets and length stamp cannot describe a file
        // past the limit. The header fields are written only after the whole
        // section, so cutting the section off leaves the file as it was.
        if (kernelFileSetLength(context.file.handle(), context.targetLength) != 1) {
            return kResultWriteFailed;
        }
    }
    return result;
}
