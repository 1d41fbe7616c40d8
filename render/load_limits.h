// SPDX-License-Identifier: AGPL-3.0-or-later
// The load limits of pdffilter/load_limits.h as the rendering enforces them:
// the thread's deadline and memory cap, kept in its RenderState, and the
// cancel tokens through which other threads stop a running load.
//
// A load brackets its whole work (every run of a range) in a LimitedLoad;
// inside it, the load paths ask loadStopDue where they can stop, and the
// interpreter asks through pollInterpreter while it interprets.
#pragma once

#include "base/result.h"
#include "render/render_state.h"

#include <cstdint>
#include <string>

// Why a load stopped (RenderState::stopReason).
enum class LoadStop : int32_t { None = 0, Deadline = 1, Cancelled = 2 };

// Sets the thread's limits for its later loads (0: no deadline, the
// default memory cap).
void setLoadLimits(RenderState* state, uint32_t deadlineMilliseconds, uint32_t memoryKilobytes);

// The whole of one load: from construction the thread's deadline runs and
// a cancel reaches it; the destructor ends both. Cancels that arrive while
// no load runs are not kept.
class LimitedLoad {
  public:
    explicit LimitedLoad(RenderState* state);
    LimitedLoad(const LimitedLoad&) = delete;
    LimitedLoad& operator=(const LimitedLoad&) = delete;
    ~LimitedLoad();

  private:
    RenderState* state_;
};

// True when the running load must stop: it was cancelled or its deadline
// has passed (the reason is kept in stopReason from then on).
[[nodiscard]] bool loadStopDue(RenderState* state);

// kResultLoadStopped, with the words of the stop ("the load was stopped
// after N s", "the load was cancelled") at the start of the thread's kept
// message, ahead of what the interpreter said.
[[nodiscard]] Result stoppedLoadResult(RenderState* state);

// The interpreter's argument that caps its memory at the thread's limit
// ("-K" and kilobytes).
[[nodiscard]] std::string memoryCapArgument(const RenderState* state);

// The interpreter's poll callback: negative (stop interpreting) once the
// calling thread's load must stop, 0 otherwise.
int pollInterpreter(void* callerHandle);

// The calling thread's token (assigned at the first request, never 0).
[[nodiscard]] uint32_t loadCancelToken(RenderState* state);

// From any thread: 1 when the load running on the token's thread is now
// asked to stop, 0 when none runs, kResultInvalidRequest for an unknown
// token.
[[nodiscard]] int32_t cancelLoad(uint32_t token);

// Forgets the record's token; before the record is freed.
void forgetLoadCancelToken(RenderState* state);
