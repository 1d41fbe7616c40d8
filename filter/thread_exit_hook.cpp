#include "filter/thread_exit_hook.h"

#include "filter/kernel_services.h"
#include "filter/thread_state.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gHookLock;
pthread_key_t gExitKey;
std::atomic<bool> gInstalled{false};

// Runs as the thread ends, with the record that registration armed. The
// kernel slot may already have been emptied by the thread's own exit
// processing: put the record back so that releaseThread finds it.
void onThreadExit(void* value) {
    auto* record = static_cast<SlotRecord*>(value);
    const int32_t index = threadSlotIndex();
    if (index == -1) {
        return;
    }
    if (kernelSlotGet(index) != record) {
        kernelSlotSet(index, record);
    }
    releaseThread();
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
