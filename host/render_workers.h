// SPDX-License-Identifier: AGPL-3.0-or-later
// Worker processes for rendering. The interpreter cannot
// be interrupted inside a call and a PostScript program may never end, so
// each worker's share of the pages is rendered in a child process of its
// own, which is ended when it takes longer than the time it is allowed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Exit statuses of a worker's job.
inline constexpr int kWorkerSucceeded = 0;
inline constexpr int kWorkerFailed = 1;

// Takes a message about the workers ("the rendering process was ended by
// signal 9 ...").
using WorkerErrorReport = std::function<void(const std::string& message)>;

// Told by a worker's job, in the child, after each page it has finished.
class PageReporter {
  public:
    explicit PageReporter(int descriptor) : descriptor_(descriptor) {}
    void finished(int32_t page) const;

  private:
    int descriptor_;
};

struct RenderWorker {
    // Runs in the child (its heap prepared for page rasters, see
    // page_heap.h); gives the child's exit status.
    std::function<int(const PageReporter&)> job;
    double timeoutSeconds = 60;
    // Each page reported finished gives the worker this much more time from
    // then on (0: none): a program run to its end has no page count to be
    // timed by.
    double secondsPerPage = 0;
    int64_t rasterBytes = 0; // of the largest page (see page_heap.h)
    // The files the job writes, by page: those of pages it did not report
    // finished are removed when the worker is stopped (a partly written file
    // is no result).
    std::vector<std::pair<int32_t, std::string>> outputs;
};

// Starts every worker at once and waits for them, ending each that runs
// past its time. onPage runs in this process for each page a worker
// finished, in the order the reports arrive. Gives the first failure status
// of the workers, or 0; reports on stderr when a worker cannot be started,
// ends abnormally or is stopped for taking too long, in words given to
// report (which runs in this process). The workers are children of this
// process: call it from one thread, with no other children to wait for.
[[nodiscard]] int runRenderWorkers(std::vector<RenderWorker>& workers,
                                   const WorkerErrorReport& report,
                                   const std::function<void(int32_t page)>& onPage);

} // namespace host
