// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/dsc_comments.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "host/document.h"
#include "host/error.h"
#include <pdffilter/kernel.h>

namespace host {

// Opens the file through the kernel's file calls, scans it, and gives the parsed structure to a
// DscComments. The name passes through diskFileName first, since the kernel would take a bare one
// as redirected input.
DscComments readDscComments(const std::string& path, bool wholeFile) {
    const std::string onDisk = diskFileName(path);
    KernelFile file = KernelFile::open(onDisk.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        throw Error(kResultCannotOpen.code(), "kernelFileOpen");
    }
    DscDocument* parsed = nullptr;
    const Result result = wholeFile ? dscScanBlocks(file.handle(), kDscScanWholeFile, &parsed)
                                    : dscScanFile(file.handle(), &parsed);
    if (!result.ok()) {
        throw Error(result.code(), "dscScan");
    }
    // The returned object owns parsed from here and frees it with dscDestroy.
    return DscComments(parsed);
}

} // namespace host
