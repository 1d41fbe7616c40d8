// SPDX-License-Identifier: AGPL-3.0-or-later
// One load of FILE under the calling thread's load limits, as a host that
// bounds its loads makes it: prints the result, the seconds it took and the
// process's peak memory.
//   hostile_load FILE DEADLINE_MS CAP_KB   (0 0: the defaults)
#include "base/kernel_file.h"
#include "kernel/load_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/records.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: hostile_load FILE DEADLINE_MS CAP_KB\n", stderr);
        return 2;
    }
    const LoadLimits limits{sizeof(LoadLimits), static_cast<uint32_t>(std::atol(argv[2])),
                            static_cast<uint32_t>(std::atol(argv[3]))};
    if (fltSetLoadLimits(&limits) != 1) {
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    FileInfo info{};
    FileOptions options{};
    options.pageNumber = 1;
    auto fill = [](RenderOptions* o) {
        o->xResolution = 72;
        o->yResolution = 72;
        o->bitsPerPixel = 24;
        o->textAlphaBits = 1;
        o->graphicsAlphaBits = 1;
    };
    {
        KernelFile file = KernelFile::open(argv[1], kKernelOpenReadOnly, kKernelPermissionRead);
        auto request = std::make_unique<FileInfoRequest>();
        request->fileName = argv[1];
        request->fileHandle = file.handle();
        request->fileInfo = &info;
        request->fileOptions = &options;
        fill(&request->options);
        if (const int32_t described = fltInfo(request.get()); described < 1) {
            std::printf("fltInfo %d\n", described);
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
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rusage workers{};
    getrusage(RUSAGE_CHILDREN, &workers);
    std::printf("result %d  %.2f s  peak %.0f MB  worker peak %.0f MB\n", loaded, seconds,
                usage.ru_maxrss / 1024.0, workers.ru_maxrss / 1024.0);
    return 0;
}
