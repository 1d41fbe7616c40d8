// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo and fltLoad of one page into a kernel bitmap, as pdffilter render
// does them, without writing an image file: the cost of the load itself.
//   load_page FILE DPI [fast]   (fast: the interpreter's fast colour)
#include "base/kernel_file.h"
#include "kernel/load_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: load_page FILE DPI [fast]\n", stderr);
        return 2;
    }
    const int32_t dpi = std::atoi(argv[2]);
    FileInfo info{};
    FileOptions options{};
    options.pageNumber = 1;
    auto fill = [&](RenderOptions* o) {
        o->xResolution = dpi;
        o->yResolution = dpi;
        o->bitsPerPixel = 24;
        o->textAlphaBits = 1;
        o->graphicsAlphaBits = 1;
        o->renderFlags = argc == 4 ? kRenderFlagNoCieColor : 0;
    };
    {
        KernelFile file = KernelFile::open(argv[1], kKernelOpenReadOnly, kKernelPermissionRead);
        auto request = std::make_unique<FileInfoRequest>();
        request->fileName = argv[1];
        request->fileHandle = file.handle();
        request->fileInfo = &info;
        request->fileOptions = &options;
        fill(&request->options);
        if (fltInfo(request.get()) < 1) {
            return 1;
        }
    }
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, info.width, info.height, info.bitsPerPixel, 1) < 1) {
        return 1;
    }
    auto request = std::make_unique<LoadRequest>();
    request->fileName = argv[1];
    request->bitmap = &bitmap;
    request->fileInfo = &info;
    request->fileOptions = &options;
    kernelFillLoadServices(request.get());
    fill(&request->options);
    const int32_t loaded = fltLoad(request.get());
    kernelBitmapFree(&bitmap);
    return loaded == 1 ? 0 : 1;
}
