#include "filter/thread_state.h"

#include "filter/kernel_services.h"
#include "filter/thread_exit_hook.h"
#include "platform/win_api.h"
#include "render/interpreter_binding.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// -1 while no slot index is allocated. Written under gSlotIndexLock, so
// that threads that need it first at the same time agree on one index.
std::atomic<int32_t> gSlotIndex{-1};
std::mutex gSlotIndexLock;

// Stands in when a thread's records cannot be made; its threadState is
// never set. currentXref is not used by anything in this filter (PDF
// documents resolve objects through their own tables).
SlotRecord gFallbackRecord{nullptr, nullptr};

int32_t ensureSlotIndex(bool force) {
    int32_t index = gSlotIndex.load(std::memory_order_acquire);
    if (index != -1 && !force) {
        return index;
    }
    std::lock_guard<std::mutex> lock(gSlotIndexLock);
    index = gSlotIndex.load(std::memory_order_relaxed);
    if (index == -1 || force) {
        index = kernelSlotAlloc();
        if (index == -1) {
            return -1;
        }
        gSlotIndex.store(index, std::memory_order_release);
    }
    return index;
}

// A locked, zero-filled ThreadState from global memory, or null.
ThreadState* createThreadState() {
    HGLOBAL memory = GlobalAlloc(kGmemMoveable | kGmemZeroInit, sizeof(ThreadState));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* state = static_cast<ThreadState*>(GlobalLock(memory));
    if (state == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    state->renderResult = 1;
    state->memoryHandle = memory;
    return state;
}

void destroyThreadState(ThreadState* state) {
    HGLOBAL memory = state->memoryHandle;
    GlobalUnlock(memory);
    GlobalFree(memory);
}

// Every registered record, so that unloading the library can release the
// records of threads that are still alive (their exit hook is gone then).
std::mutex gRecordsLock;
std::vector<SlotRecord*>* gRecords = nullptr;

bool remember(SlotRecord* record) {
    std::lock_guard<std::mutex> lock(gRecordsLock);
    try {
        if (gRecords == nullptr) {
            gRecords = new std::vector<SlotRecord*>;
        }
        gRecords->push_back(record);
        return true;
    } catch (...) {
        return false;
    }
}

// True when the record was registered (and is no longer).
bool forget(SlotRecord* record) {
    std::lock_guard<std::mutex> lock(gRecordsLock);
    if (gRecords == nullptr) {
        return false;
    }
    const auto found = std::find(gRecords->begin(), gRecords->end(), record);
    if (found == gRecords->end()) {
        return false;
    }
    gRecords->erase(found);
    return true;
}

// Releases what the record holds and the record itself.
void releaseRecord(SlotRecord* record) {
    if (ThreadState* state = record->threadState) {
        unbindInterpreter(state);
        destroyThreadState(state);
        record->threadState = nullptr;
    }
    record->currentXref = nullptr;
    kernelMemFree(record);
}

} // namespace

int32_t registerThread(int32_t force) {
    const int32_t index = ensureSlotIndex(force != 0);
    if (index == -1) {
        return 0;
    }
    auto* record = static_cast<SlotRecord*>(kernelMemAllocArray(8, 1));
    if (record == nullptr) {
        return 0;
    }
    ThreadState* state = createThreadState();
    if (state == nullptr) {
        kernelMemFree(record);
        return 0;
    }
    if (!remember(record)) {
        destroyThreadState(state);
        kernelMemFree(record);
        return 0;
    }
    record->threadState = state;
    record->currentXref = nullptr;
    kernelSlotSet(index, record);
    armThreadExitHook(record);
    return 1;
}

SlotRecord* currentSlotRecord() {
    const int32_t index = gSlotIndex.load(std::memory_order_acquire);
    if (index != -1) {
        if (auto* record = static_cast<SlotRecord*>(kernelSlotGet(index))) {
            return record;
        }
    }
    if (registerThread(0) == 1) {
        return static_cast<SlotRecord*>(kernelSlotGet(gSlotIndex.load(std::memory_order_acquire)));
    }
    return &gFallbackRecord;
}

ThreadState* currentThreadState() {
    return currentSlotRecord()->threadState;
}

void releaseThread() {
    const int32_t index = gSlotIndex.load(std::memory_order_acquire);
    if (index == -1) {
        return;
    }
    auto* record = static_cast<SlotRecord*>(kernelSlotGet(index));
    if (record == nullptr) {
        return;
    }
    forget(record);
    releaseRecord(record);
    // Cleared so that a later call on this thread registers afresh instead
    // of using the freed record.
    kernelSlotSet(index, nullptr);
    armThreadExitHook(nullptr);
}

void releaseProcess() {
    releaseThread();
    {
        std::lock_guard<std::mutex> lock(gRecordsLock);
        if (gRecords != nullptr) {
            for (SlotRecord* record : *gRecords) {
                releaseRecord(record);
            }
            delete gRecords;
            gRecords = nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(gSlotIndexLock);
    const int32_t index = gSlotIndex.load(std::memory_order_relaxed);
    if (index == -1) {
        return;
    }
    kernelSlotFree(index);
    gSlotIndex.store(-1, std::memory_order_release);
}

void releaseEndingThread(SlotRecord* record) {
    if (record == nullptr || !forget(record)) {
        return; // already released, for instance by releaseProcess
    }
    const int32_t index = gSlotIndex.load(std::memory_order_acquire);
    if (index != -1 && kernelSlotGet(index) == record) {
        kernelSlotSet(index, nullptr);
    }
    releaseRecord(record);
}

int32_t threadSlotIndex() {
    return gSlotIndex.load(std::memory_order_acquire);
}
