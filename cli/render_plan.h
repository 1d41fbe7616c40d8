// How `pdffilter render` divides its pages among worker processes: each
// worker takes a stretch of consecutive pages of the list, in page order,
// and renders it in as few range loads as it can.
#pragma once

#include "cli/page_rendering.h"

#include <cstdint>
#include <vector>

struct PageResolution {
    int32_t xDpi = 0;
    int32_t yDpi = 0;
};

// pages ascending; resolutions[i] belongs to pages[i]. A PDF run is a
// stretch of consecutive page numbers at one resolution; a PostScript run
// also spans the gaps between the pages it writes (the program is
// interpreted through them in any case). At most workers shares, none
// empty, their sizes differing by one page at most.
[[nodiscard]] std::vector<WorkerShare> planShares(const std::vector<int32_t>& pages,
                                                  const std::vector<PageResolution>& resolutions,
                                                  bool postScript, int32_t workers);

// The pages a share's runs render (the time a worker is allowed is counted
// by them); a PostScript run interprets every page before its last.
[[nodiscard]] int32_t pagesInterpreted(const WorkerShare& share, bool postScript);
