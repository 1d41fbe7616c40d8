/*
 * Refuses each step of saving into an existing file without touching the context;
 * writeUpdateSection still succeeds for the other page modes, where it has nothing to write.
 */
#include "pdfwrite/existing_target.h"

#include "filter/result.h"

int32_t readExistingTarget(SaveContext&) {
    return kResultInvalidRequest;
}

int32_t checkTargetPasswords(SaveContext&, const char*, const char*, int32_t, int32_t) {
    return kResultInvalidRequest;
}

int32_t writeUpdateSection(SaveContext& context) {
    if (context.pageMode != kPageModeAppend && context.pageMode != kPageModeInsert &&
        context.pageMode != kPageModeReplace) {
        return kResultOk;
    }
    return kResultInvalidRequest;
}
