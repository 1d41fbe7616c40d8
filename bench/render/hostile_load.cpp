// SPDX-License-Identifier: AGPL-3.0-or-later
// One load of FILE under the calling thread's load limits, as a host that
// bounds its loads makes it: prints the result, the seconds it took and the
// process's peak memory.
//   hostile_load FILE DEADLINE_MS CAP_KB   (0 0: the defaults)
#include "first_page_load.h"
#include <pdffilter/load_limits.h>
#include <pdffilter/records.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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
    RenderOptions options{};
    options.xResolution = 72;
    options.yResolution = 72;
    options.bitsPerPixel = 24;
    options.textAlphaBits = 1;
    options.graphicsAlphaBits = 1;
    const FirstPageLoad load = loadFirstPage(argv[1], options);
    if (load.described < 1) {
        std::printf("fltInfo %d\n", load.described);
        return 1;
    }
    if (!load.bitmapMade) {
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    rusage workers{};
    getrusage(RUSAGE_CHILDREN, &workers);
    std::printf("result %d  %.2f s  peak %.0f MB  worker peak %.0f MB\n", load.loaded, seconds,
                usage.ru_maxrss / 1024.0, workers.ru_maxrss / 1024.0);
    return 0;
}
