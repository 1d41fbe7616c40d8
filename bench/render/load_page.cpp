// SPDX-License-Identifier: AGPL-3.0-or-later
// fltInfo and fltLoad of one page into a kernel bitmap, as pdffilter render
// does them, without writing an image file: the cost of the load itself.
//   load_page FILE DPI [fast]   (fast: the interpreter's fast colour)
#include "first_page_load.h"
#include <pdffilter/records.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: load_page FILE DPI [fast]\n", stderr);
        return 2;
    }
    const int32_t dpi = std::atoi(argv[2]);
    RenderOptions options{};
    options.xResolution = dpi;
    options.yResolution = dpi;
    options.bitsPerPixel = 24;
    options.textAlphaBits = 1;
    options.graphicsAlphaBits = 1;
    options.renderFlags = argc == 4 ? kRenderFlagNoCieColor : 0;
    return loadFirstPage(argv[1], options).loaded == 1 ? 0 : 1;
}
