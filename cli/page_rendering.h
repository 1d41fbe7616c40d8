// A worker's share of `pdffilter render`: its pages in runs, each run one
// fltLoadRange, and every finished page written out as an image.
#pragma once

#include "cli/render_options.h"
#include "cli/render_process.h"

#include <cstdint>
#include <string>
#include <vector>

// Pages first .. last rendered in one range load at one resolution. Pages
// of the run that are not to be written (PostScript runs cover the gaps of
// a page list: the program is interpreted through them anyway) are
// rendered and dropped.
struct PageRun {
    int32_t first = 0;
    int32_t last = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
};

struct WorkerShare {
    std::vector<PageRun> runs;
    std::vector<int32_t> pages; // the pages to write, ascending
};

// What every worker of one command shares.
struct RenderJob {
    const RenderSettings* settings = nullptr;
    std::string file;        // the name the filter opens
    std::string displayName; // the input as messages name it
    int32_t pageCount = 0;   // of the document
    int32_t pageTotal = 0;   // pages written by all workers
};

// The output name of page.
[[nodiscard]] std::string outputNameOf(const RenderJob& job, int32_t page);

// Renders and writes the share; gives an exit status. Runs in the worker's
// process, whose standard output it points at standard error with -v and
// at /dev/null otherwise (images for "-o -" keep a descriptor of their own):
// what the interpreter prints is a diagnostic. A failed rendering is reported with what the
// interpreter said (fltLastMessage).
[[nodiscard]] int renderShare(const RenderJob& job, const WorkerShare& share,
                              const PageReporter& reporter);
