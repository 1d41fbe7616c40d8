// SPDX-License-Identifier: AGPL-3.0-or-later
#include "fuzz/support/own_files.h"

#include "base/kernel_file.h"
#include "pdfwrite/update/own_file_readers.h"

namespace fuzzsupport {

// Opens the file read-only through the kernel layer and lets readPageList count its pages. A
// failed open or a failed read gives 0, whatever count held by then; the page list itself is
// dropped.
int32_t ownFilePageCount(const std::string& path) {
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return 0;
    }
    PageObjectList pages;
    int32_t count = 0;
    return readPageList(file.handle(), &count, pages).ok() ? count : 0;
}

} // namespace fuzzsupport
