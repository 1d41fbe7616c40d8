// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/thread_state.h"

#include "filter/thread_exit_hook.h"
#include <pdffilter/kernel_services.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// -1 while no slot index is allocated. Written under gSlotIndexLock, so
// that threads that need it first at the same time agree on one index.
std::atomic<int32_t> gSlotIndex{-1};
std::mutex gSlotIndexLock;

// Stands in when a thread's records cannot be made; its renderState is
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
    if (RenderState* state = record->renderState) {
        destroyRenderState(state);
        record->renderState = nullptr;
    }
    record->currentXref = nullptr;
    kernelMemFree(record);
}

} // namespace

bool registerThread(bool force) {
    const int32_t index = ensureSlotIndex(force);
    if (index == -1) {
        return false;
    }
    auto* record = static_cast<SlotRecord*>(kernelMemAllocArray(8, 1));
    if (record == nullptr) {
        return false;
    }
    RenderState* state = createRenderState();
    if (state == nullptr) {
        kernelMemFree(record);
        return false;
    }
    if (!remember(record)) {
        destroyRenderState(state);
        kernelMemFree(record);
        return false;
    }
    record->renderState = state;
    record->currentXref = nullptr;
    kernelSlotSet(index, record);
    armThreadExitHook(record);
    return true;
}

SlotRecord* currentSlotRecord() {
    const int32_t index = gSlotIndex.load(std::memory_order_acquire);
    if (index != -1) {
        if (auto* record = static_cast<SlotRecord*>(kernelSlotGet(index))) {
            return record;
        }
    }
    if (registerThread(false)) {
        return static_cast<SlotRecord*>(kernelSlotGet(gSlotIndex.load(std::memory_order_acquire)));
    }
    return &gFallbackRecord;
}

RenderState* prepareRenderState() {
    setRenderStateSource(&slotRenderState);
    return slotRenderState();
}

RenderState* slotRenderState() {
    return currentSlotRecord()->renderState;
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
