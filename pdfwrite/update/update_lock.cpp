// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/update_lock.h"

#include <pdffilter/update_lock.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The files this process updates at the moment. A thread waits here for
// another thread of the process; the platform lock is taken only by the
// thread at the head of the file, so waiting threads wake as soon as it is
// free rather than polling.
std::mutex gUpdatingLock;
std::condition_variable gUpdatingReleased;
std::vector<FileIdentity> gUpdating;

thread_local uint32_t tUpdateWait = static_cast<uint32_t>(kUpdateWaitDefaultMilliseconds);

bool updating(const FileIdentity& identity) {
    return std::find(gUpdating.begin(), gUpdating.end(), identity) != gUpdating.end();
}

bool servedByKernel(const char* name) {
    return std::strpbrk(name, "/:\\") == nullptr;
}

} // namespace

void setThreadUpdateWait(uint32_t milliseconds) {
    tUpdateWait = milliseconds;
}

uint32_t threadUpdateWait() {
    return tUpdateWait;
}

Result UpdateLock::acquire(const char* name, uint32_t waitMilliseconds) {
    release();
    if (name == nullptr || servedByKernel(name)) {
        return kResultOk;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMilliseconds);
    // A new file may take the name while this update waits for the old
    // one: the lock holds only once the name still leads to the file locked.
    for (;;) {
        if (!lock_.open(name) || !lock_.identity(&identity_)) {
            lock_.release();
            return kResultOk; // no such file: a new one
        }
        if (auto r = takeLocks(deadline); !r.ok()) return r;
        FileLock probe;
        FileIdentity named{};
        if (!probe.open(name) || !probe.identity(&named) || named == identity_) {
            return kResultOk;
        }
        release();
    }
}

Result UpdateLock::takeLocks(Clock::time_point deadline) {
    {
        std::unique_lock<std::mutex> table(gUpdatingLock);
        if (!gUpdatingReleased.wait_until(table, deadline,
                                          [this] { return !updating(identity_); })) {
            lock_.release();
            return kResultTargetBusy;
        }
        gUpdating.push_back(identity_);
        registered_ = true;
    }
    // Another process may hold it: poll, more slowly as the wait goes on.
    auto pause = std::chrono::milliseconds(1);
    while (!lock_.tryTake()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            release();
            return kResultTargetBusy;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    return kResultOk;
}

void UpdateLock::release() {
    lock_.release();
    if (registered_) {
        {
            const std::lock_guard<std::mutex> table(gUpdatingLock);
            std::erase(gUpdating, identity_);
        }
        registered_ = false;
        gUpdatingReleased.notify_all();
    }
}
