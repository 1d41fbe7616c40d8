#include "pdfwrite/save.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/save_driver.h"
#include "platform/win_api.h"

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
    Result result = kResultOk;
    bool removeTarget = false;
    {
        SaveContext context(request);
        context.fileSizeLimit = limits.maxFileBytes;
        SavePasswords passwords;
        passwords.user = passwordField(request->userPassword, sizeof request->userPassword);
        passwords.owner = passwordField(request->ownerPassword, sizeof request->ownerPassword);
        passwords.use128BitKey = request->use128BitKey;
        passwords.permissions = static_cast<int32_t>(static_cast<uint32_t>(request->permissions) |
                                                     kPermissionsAlwaysSet);
        result = runSaveDriver(context, passwords);
        if (result.ok()) {
            result = runFinishingStep(context);
        }
        // A new file that would pass the size limit is not left half
        // written.
        if (!result.ok() && context.sizeLimitReached && context.newFile) {
            removeTarget = true;
        }
    }
    if (removeTarget) {
        DeleteFileA(request->fileName);
    }
    return result;
}
