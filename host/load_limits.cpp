// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/load_limits.h"

#include "base/result.h"
#include "host/error.h"
#include <pdffilter/pdffilter.h>

#include <cmath>

namespace host {

// Hands the calling thread's deadline and memory cap to the filter, and wraps the filter's cancel
// token for that thread so that another thread can stop its rendering. The deadline travels as
// whole milliseconds in 32 bits, so a value outside that range is refused before the conversion.
void setRenderLimits(const RenderLimits& limits) {
    // Written as a negated comparison so that NaN is refused too; a plain test for below 0 would
    // let it through.
    if (!(limits.deadlineSeconds >= 0) || limits.deadlineSeconds * 1000 > UINT32_MAX) {
        throw Error(kResultInvalidRequest.code(), "fltSetLoadLimits");
    }
    // To the nearest millisecond; a deadline below half of one is still one.
    auto milliseconds = static_cast<uint32_t>(std::llround(limits.deadlineSeconds * 1000));
    if (milliseconds == 0 && limits.deadlineSeconds > 0) {
        milliseconds = 1;
    }
    const LoadLimits request{sizeof(LoadLimits), milliseconds, limits.memoryKilobytes};
    throwUnlessOk(fltSetLoadLimits(&request), "fltSetLoadLimits");
}

RenderCanceller RenderCanceller::ofThisThread() {
    const uint32_t token = fltLoadCancelToken();
    if (token == 0) {
        throw Error(kResultNoMemory.code(), "fltLoadCancelToken");
    }
    return RenderCanceller(token);
}

bool RenderCanceller::cancel() const {
    return fltCancelLoad(token_) == 1;
}

} // namespace host
