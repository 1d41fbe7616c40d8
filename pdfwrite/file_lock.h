// SPDX-License-Identifier: AGPL-3.0-or-later
// The exclusive lock on a file's update byte (pdffilter/update_lock.h),
// held through a platform handle of its own beside the kernel's handle
// that reads and writes the file. Released when the guard goes.
#pragma once

#include "platform/win_api.h"

#include <cstdint>

// What names a file whatever name reaches it.
struct FileIdentity {
    uint32_t volume = 0;
    uint32_t indexHigh = 0;
    uint32_t indexLow = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the existing file name for writing, without locking it; false
    // when it cannot be opened.
    [[nodiscard]] bool open(const char* name);
    // Takes the lock of the file opened when no other handle holds it.
    [[nodiscard]] bool tryTake();
    // The identity of the file opened; false when none is.
    [[nodiscard]] bool identity(FileIdentity* identity) const;
    [[nodiscard]] bool held() const { return held_; }
    // Unlocks and closes the handle.
    void release();

  private:
    HANDLE handle_ = kInvalidHandleValue;
    bool held_ = false;
};
