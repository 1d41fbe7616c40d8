// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/load_limits.h"

#include <pdffilter/load_limits.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Tokens and the records they name. A cancel sets its flag under the lock,
// and a record leaves the list under it before it is freed, so a cancel
// never reaches a freed record; loads begin and end under it too, so a
// cancel meant for a load that is ending never stops the next one.
std::mutex gTokensLock;
std::vector<std::pair<uint32_t, RenderState*>>* gTokens = nullptr;
uint32_t gLastToken = 0;

int64_t monotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic_ref<int32_t> running(RenderState* state) {
    return std::atomic_ref<int32_t>(state->loadRunning);
}
std::atomic_ref<int32_t> cancelFlag(RenderState* state) {
    return std::atomic_ref<int32_t>(state->cancelRequested);
}

std::string stopWords(const RenderState* state) {
    if (state->stopReason == static_cast<int32_t>(LoadStop::Cancelled)) {
        return "the load was cancelled\n";
    }
    char words[80];
    std::snprintf(words, sizeof words, "the load was stopped after %g s, its deadline\n",
                  state->deadlineMilliseconds / 1000.0);
    return words;
}

} // namespace

void setLoadLimits(RenderState* state, uint32_t deadlineMilliseconds, uint32_t memoryKilobytes) {
    state->deadlineMilliseconds = deadlineMilliseconds;
    state->memoryKilobytes = memoryKilobytes;
}

LimitedLoad::LimitedLoad(RenderState* state) : state_(state) {
    std::lock_guard<std::mutex> lock(gTokensLock);
    state_->stopReason = static_cast<int32_t>(LoadStop::None);
    state_->deadlineAt =
        state_->deadlineMilliseconds == 0
            ? 0
            : monotonicNanoseconds() + int64_t{state_->deadlineMilliseconds} * 1000000;
    cancelFlag(state_).store(0);
    running(state_).store(1);
}

LimitedLoad::~LimitedLoad() {
    std::lock_guard<std::mutex> lock(gTokensLock);
    running(state_).store(0);
    cancelFlag(state_).store(0);
    state_->deadlineAt = 0;
}

bool loadStopDue(RenderState* state) {
    if (state == nullptr || running(state).load(std::memory_order_relaxed) == 0) {
        return false;
    }
    if (state->stopReason == static_cast<int32_t>(LoadStop::None)) {
        if (cancelFlag(state).load() != 0) {
            state->stopReason = static_cast<int32_t>(LoadStop::Cancelled);
        } else if (state->deadlineAt != 0 && monotonicNanoseconds() >= state->deadlineAt) {
            state->stopReason = static_cast<int32_t>(LoadStop::Deadline);
        }
    }
    return state->stopReason != static_cast<int32_t>(LoadStop::None);
}

Result stoppedLoadResult(RenderState* state) {
    const std::string message =
        stopWords(state) + std::string(state->interpreterMessage,
                                       static_cast<size_t>(std::max(state->messageLength, 0)));
    const size_t kept = std::min(message.size(), size_t{kInterpreterMessageBytes - 1});
    std::memcpy(state->interpreterMessage, message.data(), kept);
    state->interpreterMessage[kept] = '\0';
    state->messageLength = static_cast<int32_t>(kept);
    return kResultLoadStopped;
}

std::string memoryCapArgument(const RenderState* state) {
    // The interpreter counts its cap in kilobytes in a long, and refuses to
    // start with one that would overflow it in bytes.
    constexpr uint64_t kLargestCap = uint64_t{LONG_MAX} / 1024;
    const uint64_t kilobytes =
        state->memoryKilobytes != 0 ? state->memoryKilobytes : kLoadMemoryDefaultKilobytes;
    return "-K" + std::to_string(std::min(kilobytes, kLargestCap));
}

int pollInterpreter(void*) {
    // The caller handle is shared by every instance; the thread tells whose
    // load this is (the interpreter polls on the rendering thread).
    return loadStopDue(currentRenderState()) ? -1 : 0;
}

uint32_t loadCancelToken(RenderState* state) {
    std::lock_guard<std::mutex> lock(gTokensLock);
    if (state->cancelToken != 0) {
        return state->cancelToken;
    }
    try {
        if (gTokens == nullptr) {
            gTokens = new std::vector<std::pair<uint32_t, RenderState*>>;
        }
        const uint32_t token = gLastToken == UINT32_MAX ? 1 : gLastToken + 1;
        gTokens->emplace_back(token, state);
        gLastToken = token;
        state->cancelToken = token;
        return token;
    } catch (...) {
        return 0;
    }
}

int32_t cancelLoad(uint32_t token) {
    std::lock_guard<std::mutex> lock(gTokensLock);
    if (token == 0 || gTokens == nullptr) {
        return kResultInvalidRequest.code();
    }
    for (const auto& [known, state] : *gTokens) {
        if (known == token) {
            if (running(state).load() == 0) {
                return 0;
            }
            cancelFlag(state).store(1);
            return 1;
        }
    }
    return kResultInvalidRequest.code();
}

void forgetLoadCancelToken(RenderState* state) {
    std::lock_guard<std::mutex> lock(gTokensLock);
    if (state->cancelToken == 0 || gTokens == nullptr) {
        return;
    }
    std::erase_if(*gTokens, [state](const auto& entry) { return entry.second == state; });
    if (gTokens->empty()) {
        delete gTokens;
        gTokens = nullptr;
    }
}
