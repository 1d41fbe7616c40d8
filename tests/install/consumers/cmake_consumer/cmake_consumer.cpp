// SPDX-License-Identifier: AGPL-3.0-or-later
// A C++ host built against the installed CMake package: describes every page
// of a PDF through fltInfo.
// Usage: cmake-consumer FILE.pdf
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <cstdio>

namespace {

// Prints one line for each page of a PDF, using the installed headers and library. describe()
// opens the file, fills a zeroed request that points at the caller's FileInfo, calls fltInfo and
// closes the handle again, so no handle outlives a page. main() learns the page count from the
// first answer and stops after the last page or at the first result below 1.
int32_t describe(const char* name, int32_t page, FileInfo& info) {
    const int32_t handle = kernelFileOpen(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (handle == kKernelNoHandle) {
        return PDFFILTER_RESULT_CANNOT_OPEN;
    }
    FileOptions options{};
    options.pageNumber = page;
    FileInfoRequest request{};
    request.fileName = name;
    request.fileHandle = handle;
    request.fileInfo = &info;
    request.fileOptions = &options;
    request.options.xResolution = 72;
    request.options.yResolution = 72;
    const int32_t result = fltInfo(&request);
    kernelFileClose(handle);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    // The loop has no bound of its own because totalPages is unknown until the first call
    // succeeds. Pages count from 1.
    FileInfo info{};
    for (int32_t page = 1;; ++page) {
        if (const int32_t result = describe(argv[1], page, info); result < 1) {
            std::printf("fltInfo: %d\n", result);
            return 1;
        }
        std::printf("page %d of %d: %d x %d, format %s\n", info.pageNumber, info.totalPages,
                    info.width, info.height, info.format == kFormatPdf ? "PDF" : "other");
        if (page >= info.totalPages) {
            return 0;
        }
    }
}
