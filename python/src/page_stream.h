// SPDX-License-Identifier: AGPL-3.0-or-later
// The pages of one rendering, handed out in page order as they are
// finished. The rendering runs on a thread of its own (one range load per
// run of pages, host/render_plan.h); next() waits for the next page
// without holding the caller's locks, and close() (or destruction) stops
// and joins the rendering. The rendering thread takes the stream's limits
// (host/load_limits.h); cancel(), from any thread, ends the rendering and
// makes next() throw the filter's stop.
#pragma once

#include "host/document.h"
#include "host/error.h"
#include "host/load_limits.h"
#include "python/src/page_image.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pybinding {

struct StreamSettings {
    host::LoadOptions load;
    std::vector<int32_t> pages; // ascending, within the page count
    bool postScript = false;
    bool gray = false; // pages handed out as 8-bit gray (PageImage::normalised)
    host::RenderLimits limits;
    // A cancel stops the page being rendered too, not only the next one:
    // the rendering thread takes its canceller, so its loads run in the
    // filter's own process.
    bool cancellable = false;
};

class PageStream {
  public:
    PageStream(host::Document document, StreamSettings settings);
    ~PageStream();
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    // The next page, none at the end; throws the rendering's Error. Blocks
    // until the page is finished.
    [[nodiscard]] std::optional<PageImage> next();
    // Stops the rendering (pages not yet handed out are dropped) and waits
    // for it to end.
    void close();
    // From any thread: ends the rendering (inside its page when the stream
    // is cancellable, after it otherwise); next() then throws the filter's
    // kResultLoadStopped with "the load was cancelled". Nothing once the
    // rendering has ended. A cancellable stream's cancel returns once the
    // running load has taken it or the rendering has ended.
    void cancel();

  private:
    void render();
    void finish(std::exception_ptr failure);

    host::Document document_;
    StreamSettings settings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PageImage> ready_; // in the thread: finished pages not yet handed out
    size_t handedOut_ = 0;        // pages given by next()
    bool done_ = false;           // the rendering has ended
    bool stopping_ = false;       // close() asked it to end
    bool cancelled_ = false;      // cancel() asked it to end
    std::optional<host::RenderCanceller> canceller_; // the thread's, when cancellable
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace pybinding
