// SPDX-License-Identifier: AGPL-3.0-or-later
// Bounds on the calling thread's renderings, and a cancel another thread
// may make (pdffilter/load_limits.h): a deadline for each rendering and a
// cap on the interpreter's memory. A rendering stopped by either throws
// Error with kResultLoadStopped ("the load was stopped after N s", "the
// load was cancelled"); one that needed more memory than the cap throws
// the interpreter's failure with its "VMerror".
#pragma once

#include <cstdint>

namespace host {

struct RenderLimits {
    double deadlineSeconds = 0;   // for each rendering of the thread; 0: none
    uint32_t memoryKilobytes = 0; // the interpreter's cap; 0: the filter's default
};

// Sets the calling thread's limits for its later renderings (Document's
// render and renderRange). Throws Error when the filter refuses them.
void setRenderLimits(const RenderLimits& limits);

// Cancels the rendering running on the thread that made it.
class RenderCanceller {
  public:
    // The calling thread's canceller. Throws Error when the filter has no
    // record for the thread.
    [[nodiscard]] static RenderCanceller ofThisThread();
    // From any thread: true when a rendering was running on the thread and
    // is asked to stop; false when none was (nothing is kept for a later
    // one).
    bool cancel() const;

  private:
    explicit RenderCanceller(uint32_t token) : token_(token) {}
    uint32_t token_;
};

} // namespace host
