// SPDX-License-Identifier: AGPL-3.0-or-later
// The load limits extension (pdffilter/load_limits.h): the thread's limits
// and cancel token live in its RenderState.
#include "base/result.h"
#include "filter/guarded_call.h"
#include "filter/thread_state.h"
#include "render/load_limits.h"
#include <pdffilter/load_limits.h>

// Lets a host set the calling thread's load limits, fetch its cancel token and cancel a load by
// token. The first two work on the RenderState from slotRenderState, which registers the thread if
// it has no record yet. Cancelling goes by the token alone and looks up no thread state.
#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

FILTER_EXPORT int32_t fltSetLoadLimits(const LoadLimits* limits) {
    return guardedCall([&]() -> Result {
        if (limits != nullptr && limits->size != sizeof(LoadLimits)) {
            return kResultInvalidRequest;
        }
        RenderState* state = slotRenderState();
        if (state == nullptr) {
            return kResultNoMemory;
        }
        // A null limits pointer skips the size check and passes 0 for both values.
        setLoadLimits(state, limits != nullptr ? limits->deadlineMilliseconds : 0,
                      limits != nullptr ? limits->memoryKilobytes : 0);
        return kResultOk;
    });
}

FILTER_EXPORT uint32_t fltLoadCancelToken(void) {
    try {
        RenderState* state = slotRenderState();
        return state != nullptr ? loadCancelToken(state) : 0;
    } catch (...) {
        return 0;
    }
}

FILTER_EXPORT int32_t fltCancelLoad(uint32_t token) {
    return guardedCall([&] { return Result(cancelLoad(token)); });
}
