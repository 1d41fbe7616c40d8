// SPDX-License-Identifier: AGPL-3.0-or-later
// How the pages of a rendering are divided among worker processes: each
// worker takes a stretch of consecutive pages of the list, in page order,
// and renders it in as few range loads as it can.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Pages first .. last rendered in one range load at one resolution. Pages
// of the run that are not to be written (PostScript runs cover the gaps of
// a page list: the program is interpreted through them anyway) are
// rendered and dropped, unless the run is selected.
struct PageRun {
    int32_t first = 0;
    int32_t last = 0;
    int32_t xDpi = 0;
    int32_t yDpi = 0;
    // The run interprets only the pages it writes, from a program of their
    // own (render_selected_pages.h).
    bool selected = false;
};

struct WorkerShare {
    std::vector<PageRun> runs;
    std::vector<int32_t> pages; // the pages to write, ascending
};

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
// by them); a PostScript run interprets every page before its last, unless
// it is selected.
[[nodiscard]] int32_t pagesInterpreted(const WorkerShare& share, bool postScript);

} // namespace host
