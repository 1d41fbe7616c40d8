// SPDX-License-Identifier: AGPL-3.0-or-later
// LockFileEx, UnlockFileEx and GetFileInformationByHandle on top of the
// system's open-file-description locks and fstat.
#include "platform/win_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A handle is the descriptor plus one, so descriptor 0 becomes handle 1 and is not mistaken for a
// null handle.
int handleToFd(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

bool validHandle(HANDLE handle) {
    return handle != nullptr && handle != kInvalidHandleValue;
}

// The byte range of a lock call; false when it does not fit the system's
// offsets or is empty (Windows refuses an empty range too).
bool rangeOf(const OVERLAPPED* overlapped, DWORD bytesLow, DWORD bytesHigh, struct flock* range) {
    if (overlapped == nullptr) {
        return false;
    }
    // The two 32-bit halves are widened before the shift: OffsetHigh 1 with Offset 0 is byte
    // 4,294,967,296.
    const uint64_t start = uint64_t{overlapped->OffsetHigh} << 32 | overlapped->Offset;
    const uint64_t length = uint64_t{bytesHigh} << 32 | bytesLow;
    // For fcntl a length of zero would mean everything up to the end of the file, however far it
    // grows. The end is checked by subtraction, since start + length could wrap around.
    if (length == 0 || start > INT64_MAX || length > INT64_MAX - start) {
        return false;
    }
    // This also clears l_pid, which the open-file-description commands require to be zero.
    std::memset(range, 0, sizeof *range);
    range->l_whence = SEEK_SET;
    range->l_start = static_cast<off_t>(start);
    range->l_len = static_cast<off_t>(length);
    return true;
}

bool setLock(int fd, int command, struct flock* range) {
    int status;
    // A signal can interrupt a waiting lock call; the range is unchanged then, so the same request
    // is made again.
    do {
        status = fcntl(fd, command, range);
    } while (status != 0 && errno == EINTR);
    return status == 0;
}

} // namespace

// The lock belongs to the open file description: two separate opens conflict even within one
// process, and closing another descriptor from a separate open does not drop it. Without the
// fail-immediately flag the call waits until the range is free.
extern "C" BOOL LockFileEx(HANDLE file, DWORD flags, DWORD /*reserved*/, DWORD bytesLow,
                           DWORD bytesHigh, OVERLAPPED* overlapped) {
    struct flock range {};
    if (!validHandle(file) || !rangeOf(overlapped, bytesLow, bytesHigh, &range)) {
        return 0;
    }
    // The system grants a write lock only on a descriptor open for writing, and a read lock only
    // on one open for reading; otherwise the call gives 0.
    range.l_type = (flags & kLockfileExclusiveLock) != 0 ? F_WRLCK : F_RDLCK;
    return setLock(handleToFd(file),
                   (flags & kLockfileFailImmediately) != 0 ? F_OFD_SETLK : F_OFD_SETLKW, &range);
}

extern "C" BOOL UnlockFileEx(HANDLE file, DWORD /*reserved*/, DWORD bytesLow, DWORD bytesHigh,
                             OVERLAPPED* overlapped) {
    struct flock range {};
    if (!validHandle(file) || !rangeOf(overlapped, bytesLow, bytesHigh, &range)) {
        return 0;
    }
    range.l_type = F_UNLCK;
    // Releasing never has to wait, so the non-waiting command serves here.
    return setLock(handleToFd(file), F_OFD_SETLK, &range);
}

// Device and inode numbers stand in for the volume serial number and file index, so hard links to
// one file give the same values. On failure the caller's structure is left untouched.
extern "C" BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    struct stat status {};
    if (!validHandle(file) || information == nullptr || fstat(handleToFd(file), &status) != 0) {
        return 0;
    }
    std::memset(information, 0, sizeof *information);
    const auto device = static_cast<uint64_t>(status.st_dev);
    const auto index = static_cast<uint64_t>(status.st_ino);
    const auto size = static_cast<uint64_t>(status.st_size);
    // The device number folded into 32 bits, as a volume's serial number is.
    information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ device >> 32);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    information->dwFileAttributes = S_ISDIR(status.st_mode) ? 0x10 : 0x80;
    return 1;
}
