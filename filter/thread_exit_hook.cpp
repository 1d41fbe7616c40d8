// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/thread_exit_hook.h"

#include "filter/thread_state.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gHookLock;
pthread_key_t gExitKey;
std::atomic<bool> gInstalled{false};

// Runs as the thread ends, with the record that registration armed (the
// thread's own kernel slot may already be emptied by then).
void onThreadExit(void* value) {
    releaseEndingThread(static_cast<SlotRecord*>(value));
}

} // namespace

void installThreadExitHook() {
    std::lock_guard<std::mutex> lock(gHookLock);
    if (gInstalled.load(std::memory_order_relaxed)) {
        return;
    }
    if (pthread_key_create(&gExitKey, onThreadExit) == 0) {
        gInstalled.store(true, std::memory_order_release);
    }
}

void removeThreadExitHook() {
    std::lock_guard<std::mutex> lock(gHookLock);
    if (!gInstalled.load(std::memory_order_relaxed)) {
        return;
    }
    gInstalled.store(false, std::memory_order_release);
    pthread_key_delete(gExitKey);
}

void armThreadExitHook(SlotRecord* record) {
    if (gInstalled.load(std::memory_order_acquire)) {
        pthread_setspecific(gExitKey, record);
    }
}
