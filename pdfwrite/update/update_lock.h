// SPDX-License-Identifier: AGPL-3.0-or-later
// The lock an update holds on its target for the whole of its read, check,
// write and commit (pdffilter/update_lock.h): between the threads of this
// process through a table of the files being updated, keyed by the file's
// identity (so two names of one file share it), and between processes
// through the platform's file lock.
#pragma once

#include "base/result.h"
#include "pdfwrite/file_lock.h"

#include <chrono>
#include <cstdint>

// The calling thread's update wait (kUpdateWaitDefaultMilliseconds until
// it sets another).
void setThreadUpdateWait(uint32_t milliseconds);
[[nodiscard]] uint32_t threadUpdateWait();

class UpdateLock {
  public:
    UpdateLock() = default;
    ~UpdateLock() { release(); }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // Takes the lock of the file name, waiting up to waitMilliseconds for an
    // update that holds it. 1 when it is held, and also when there is no
    // file to lock: a name that does not exist (a new file) or that the
    // kernel serves from memory (none of "/", ":" or "\\"), which no other
    // program reaches. kResultTargetBusy when the wait passed.
    [[nodiscard]] Result acquire(const char* name, uint32_t waitMilliseconds);
    void release();

  private:
    using Clock = std::chrono::steady_clock;
    // The table's entry, then the platform lock, of the file opened.
    [[nodiscard]] Result takeLocks(Clock::time_point deadline);

    FileLock lock_;
    FileIdentity identity_{};
    bool registered_ = false; // identity_ is in the table of this process
};
