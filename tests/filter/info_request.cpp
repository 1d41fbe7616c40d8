// SPDX-License-Identifier: AGPL-3.0-or-later
#include "info_request.h"

#include "base/kernel_file.h"

#include <cstring>

// Opens the file read-only through the kernel, passes a zeroed request to the given entry or to
// the linked fltInfo, and returns the result with the fields read back after the call.
InfoCall callInfo(const std::string& name, const InfoArguments& arguments, InfoEntry entry) {
    InfoCall call;
    KernelFile file = KernelFile::open(name.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        // The entry is not called here, so info and the values read back keep their defaults.
        call.result = -10;
        return call;
    }
    FileOptions options{};
    options.pageNumber = arguments.page;
    FileInfoRequest request{};
    request.fileName = name.c_str();
    request.fileHandle = file.handle();
    request.fileInfo = &call.info;
    request.fileOptions = &options;
    request.options.xResolution = arguments.xResolution;
    request.options.yResolution = arguments.yResolution;
    request.options.bitsPerPixel = arguments.bitsPerPixel;
    request.options.renderFlags = arguments.renderFlags;
    // Stopping one byte short leaves the final zero in place, so an overlong password is cut but
    // still terminated.
    std::strncpy(request.options.password, arguments.password.c_str(),
                 sizeof request.options.password - 1);
    call.result = (entry != nullptr ? entry : fltInfo)(&request);
    call.pageWrittenBack = options.pageNumber;
    call.renderFlags = request.options.renderFlags;
    return call;
}
