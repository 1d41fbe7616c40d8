// SPDX-License-Identifier: AGPL-3.0-or-later
// Per-thread records of the filter, reached through a kernel thread slot:
// the thread's RenderState (render/render_state.h) and the PDF library's current cross-reference
// table.
//
// A thread is registered at its first need and released when it ends (the
// thread-exit hook of filter/thread_exit_hook.h) or when the library is
// unloaded on it. Each thread touches only its own records.
#pragma once

#include "render/render_state.h"

#include <cstdint>

// Two pointer-sized words from kernelMemAllocArray(8, 1).
struct SlotRecord {
    RenderState* renderState; // null for the fallback record
    void* currentXref;        // the cross-reference table of the last PDF opened here, or null
};
static_assert(sizeof(SlotRecord) == 2 * sizeof(void*));

// True when the calling thread now has its slot record in the slot, false
// when an allocation failed (nothing it allocated is left behind). force
// allocates a fresh slot index even when one exists.
[[nodiscard]] bool registerThread(bool force);

// The calling thread's slot record, registering the thread first when it
// has none; the shared fallback record (renderState null) when that fails.
[[nodiscard]] SlotRecord* currentSlotRecord();

// The calling thread's RenderState, registering it first; null when only
// the fallback record could be had.
[[nodiscard]] RenderState* slotRenderState();

// Before a rendering: points the rendering at the thread slots as the place
// of its per-thread record and gives the calling thread's record, or null
// when it cannot have one.
[[nodiscard]] RenderState* prepareRenderState();

// Releases the calling thread's records (unbinding the interpreter) and
// clears its slot value. Safe when the thread has none.
void releaseThread();

// Releases the calling thread's records, the records of threads that are
// still alive (no call may be running when the library is unloaded), then
// the slot index. Run when the library is unloaded.
void releaseProcess();

// Releases the record of a thread that is ending (the thread-exit hook),
// unless it was released already.
void releaseEndingThread(SlotRecord* record);
