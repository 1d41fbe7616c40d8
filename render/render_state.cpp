// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/render_state.h"

#include "platform/win_api.h"
#include "render/interpreter_binding.h"
#include "render/load_limits.h"

#include <atomic>

namespace {

// Finds the calling thread's record through one process-wide function pointer, and creates and
// frees such records in global memory. Until a source is stored, lookups give null.
std::atomic<RenderStateSource> gSource{nullptr};

} // namespace

void setRenderStateSource(RenderStateSource source) {
    gSource.store(source, std::memory_order_release);
}

RenderState* currentRenderState() {
    // Pairs with the release store, so what the setter wrote before it is visible here.
    const RenderStateSource source = gSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : nullptr;
}

RenderState* createRenderState() {
    HGLOBAL memory = GlobalAlloc(kGmemMoveable | kGmemZeroInit, sizeof(RenderState));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* state = static_cast<RenderState*>(GlobalLock(memory));
    if (state == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    state->renderResult = 1;
    state->memoryHandle = memory;
    return state;
}

void destroyRenderState(RenderState* state) {
    forgetLoadCancelToken(state);
    unbindInterpreter(state);
    // The handle lies inside the block being freed, so it is copied out before the unlock.
    HGLOBAL memory = state->memoryHandle;
    GlobalUnlock(memory);
    GlobalFree(memory);
}
