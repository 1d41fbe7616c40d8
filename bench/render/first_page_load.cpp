// SPDX-License-Identifier: AGPL-3.0-or-later
#include "first_page_load.h"

#include "base/kernel_file.h"
#include "kernel/load_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <memory>

// Describes page 1, makes a bitmap from that description and loads the page into it. Each early
// return leaves the later fields at their defaults, so the caller can tell which step stopped.
FirstPageLoad loadFirstPage(const char* path, const RenderOptions& options) {
    FirstPageLoad done;
    FileInfo info{};
    FileOptions fileOptions{};
    fileOptions.pageNumber = 1;
    {
        // This block ends the lifetime of the file object and first request before the load, while
        // info and fileOptions stay outside because both requests point to them.
        KernelFile file = KernelFile::open(path, kKernelOpenReadOnly, kKernelPermissionRead);
        auto request = std::make_unique<FileInfoRequest>();
        request->fileName = path;
        request->fileHandle = file.handle();
        request->fileInfo = &info;
        request->fileOptions = &fileOptions;
        request->options = options;
        done.described = fltInfo(request.get());
        if (done.described < 1) {
            return done;
        }
    }
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, info.width, info.height, info.bitsPerPixel, 1) < 1) {
        return done;
    }
    done.bitmapMade = true;
    auto request = std::make_unique<LoadRequest>();
    request->fileName = path;
    request->bitmap = &bitmap;
    request->fileInfo = &info;
    request->fileOptions = &fileOptions;
    kernelFillLoadServices(request.get());
    request->options = options;
    done.loaded = fltLoad(request.get());
    // Freed whatever fltLoad returned: callers get the result codes, never the pixels.
    kernelBitmapFree(&bitmap);
    return done;
}
