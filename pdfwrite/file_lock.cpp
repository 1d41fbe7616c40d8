// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/file_lock.h"

#include <pdffilter/update_lock.h>

namespace {

// Locks a single byte, far beyond ordinary file data, through a handle that belongs to the guard.
// A caller opens first and may then try the lock or ask for the identity; without an open file
// both answer false. release() puts the guard back in its closed state, so it can run repeatedly,
// and open() starts with it to drop an earlier file.
OVERLAPPED updateByte() {
    OVERLAPPED at{};
    at.OffsetHigh = static_cast<DWORD>(kUpdateLockOffsetHigh);
    return at;
}

} // namespace

bool FileLock::open(const char* name) {
    release();
    handle_ =
        CreateFileA(name, kGenericRead | kGenericWrite, 0, nullptr, kOpenExisting, 0, nullptr);
    return handle_ != kInvalidHandleValue;
}

bool FileLock::tryTake() {
    // A lock already held is reported as taken without asking again, as a second exclusive request
    // for the same byte would fail.
    if (!held_ && handle_ != kInvalidHandleValue) {
        OVERLAPPED at = updateByte();
        held_ = LockFileEx(handle_, kLockfileExclusiveLock | kLockfileFailImmediately, 0, 1, 0,
                           &at) != 0;
    }
    return held_;
}

bool FileLock::identity(FileIdentity* identity) const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle_ == kInvalidHandleValue || GetFileInformationByHandle(handle_, &information) == 0) {
        return false;
    }
    *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                 information.nFileIndexLow};
    return true;
}

void FileLock::release() {
    if (handle_ == kInvalidHandleValue) {
        return;
    }
    if (held_) {
        // The unlock must name exactly the range that was locked, hence the same offset and the
        // same length of 1.
        OVERLAPPED at = updateByte();
        (void)UnlockFileEx(handle_, 0, 1, 0, &at);
        held_ = false;
    }
    CloseHandle(handle_);
    handle_ = kInvalidHandleValue;
}
