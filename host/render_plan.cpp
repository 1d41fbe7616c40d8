// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/render_plan.h"

#include <algorithm>

namespace host {

std::vector<WorkerShare> planShares(const std::vector<int32_t>& pages,
                                    const std::vector<PageResolution>& resolutions, bool postScript,
                                    int32_t workers) {
    std::vector<WorkerShare> shares;
    const auto total = static_cast<int32_t>(pages.size());
    // At least one share keeps the divisions below from dividing by zero when the list is empty or
    // workers is 0.
    const int32_t count = std::max(1, std::min(workers, total));
    int32_t next = 0;
    for (int32_t w = 0; w < count; ++w) {
        // The remainder goes one page each to the first shares: 10 pages for 4 workers give 3, 3,
        // 2 and 2.
        const int32_t size = total / count + (w < total % count ? 1 : 0);
        WorkerShare share;
        for (int32_t i = next; i < next + size; ++i) {
            const int32_t page = pages[static_cast<size_t>(i)];
            const PageResolution& at = resolutions[static_cast<size_t>(i)];
            share.pages.push_back(page);
            // Pages 1, 2 and 5 at one resolution make the single run 1 to 5 for PostScript, but
            // runs 1 to 2 and 5 to 5 for a PDF.
            const bool joins = !share.runs.empty() && share.runs.back().xDpi == at.xDpi &&
                               share.runs.back().yDpi == at.yDpi &&
                               (postScript || share.runs.back().last + 1 == page);
            if (joins) {
                share.runs.back().last = page;
            } else {
                share.runs.push_back(PageRun{page, page, at.xDpi, at.yDpi});
            }
        }
        next += size;
        shares.push_back(std::move(share));
    }
    return shares;
}

int32_t pagesInterpreted(const WorkerShare& share, bool postScript) {
    int32_t pages = 0;
    for (const PageRun& run : share.runs) {
        if (run.selected) {
            // A selected run counts the listed pages within its bounds: with 2, 5 and 9 in a run 2
            // to 9 that is 3, where an unselected PostScript run counts 9.
            pages += static_cast<int32_t>(
                std::upper_bound(share.pages.begin(), share.pages.end(), run.last) -
                std::lower_bound(share.pages.begin(), share.pages.end(), run.first));
        } else {
            pages += postScript ? run.last : run.last - run.first + 1;
        }
    }
    return pages;
}

} // namespace host
