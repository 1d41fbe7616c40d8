#include "pdfwrite/save.h"

#include "base/result.h"
#include "pdfwrite/format_check.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/save_driver.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

// A zero-terminated password field of the request; absent when empty. The
// field's width bounds the text even without a terminator.
std::optional<std::string_view> passwordField(const char* field, size_t width) {
    const size_t length = strnlen(field, width);
    if (length == 0) {
        return std::nullopt;
    }
    return std::string_view(field, length);
}

} // namespace

Result saveBitmapPage(SaveRequest* request, const SaveLimits& limits) {
    // The request's format and depth are checked before anything else: the
    // save's inputs are fixed from there on.
    SaveInputs inputs;
    inputs.fileSizeLimit = limits.maxFileBytes;
    if (auto r = checkSaveFormat(*request, inputs); !r.ok()) return r;
    SaveContext context(request, inputs);
    SavePasswords passwords;
    passwords.user = passwordField(request->userPassword, sizeof request->userPassword);
    passwords.owner = passwordField(request->ownerPassword, sizeof request->ownerPassword);
    passwords.use128BitKey = request->use128BitKey;
    passwords.permissions =
        static_cast<int32_t>(static_cast<uint32_t>(request->permissions) | kPermissionsAlwaysSet);
    // A failure leaves an existing target as it was and no new file behind
    // (the context's release removes a private new file not put in place).
    if (auto r = runSaveDriver(context, passwords); !r.ok()) return r;
    return runFinishingStep(context);
}
