// SPDX-License-Identifier: AGPL-3.0-or-later
// A load under a deadline, and every load of a thread that has taken its
// cancel token, runs its interpreter in a process of its own
// (render/worker_process.h), because an interpreter inside the host cannot
// be stopped in the middle of a page: ending the process ends the page.
// The rows, palettes and finished pages come back over the process's
// channel and reach the host's row and page callbacks on the calling
// thread, in the order, with the bytes, flags and results of a load in the
// host; so do the final result, the request's written fields and the text
// fltLastMessage gives. A deadline or a cancel ends the process at once.
//
// Input that the kernel serves under a bare name exists only in the host's
// kernel: the host copies it into a temporary file and hands the worker
// that file open, as it hands over input named by one of its descriptors.
#pragma once

#include "base/result.h"
#include "render/render_state.h"
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

// True when the thread's next load of fileName runs in a worker process:
// the thread has a deadline or has taken its cancel token.
[[nodiscard]] bool loadRunsInWorker(const RenderState* state, const char* fileName);

// Runs the load of request (range null) or the range (whose load is
// request) in a worker process, inside the caller's LimitedLoad. The
// request has passed the entry point's checks.
[[nodiscard]] Result loadInWorker(RenderState* state, LoadRequest* request,
                                  LoadRangeRequest* range);
