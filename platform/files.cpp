// SPDX-License-Identifier: AGPL-3.0-or-later
// Temporary files and the handful of file calls made on them.
#include "platform/win_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

namespace {

// Maps Windows-style file calls straight onto POSIX descriptors: a HANDLE is the descriptor number
// shifted by one, so there is no handle table. GetTempPathA supplies the folder for
// GetTempFileNameA, which creates and closes an empty file that the caller then opens by name with
// CreateFileA. Reads, writes and flushes repeat when a signal interrupts them. MoveFileExA and
// ReplaceFileA work on names instead, end in a rename and can then sync the folder. gTempLock
// guards the configured temporary folder.
std::mutex gTempLock;
std::string gTempFolder; // empty: TMPDIR or /tmp

// Undoes fdToHandle. Callers turn away null and kInvalidHandleValue first, as these would give the
// descriptors -1 and -2.
int handleToFd(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}
// Descriptor 0 is valid but would look like a null handle, so everything moves up by one: 0
// becomes 1 and 3 becomes 4. A failed open's -1 must not come here, as it would turn into null
// instead of kInvalidHandleValue.
HANDLE fdToHandle(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

// The step is odd, so 65536 successive counter values reach each 16-bit number once before any
// repeats. The atomic counter gives threads different positions in that cycle, and the seed gives
// processes different starting points.
UINT nextCandidate() {
    static std::atomic<UINT> counter{0};
    static const UINT seed = [] {
        std::random_device device;
        return static_cast<UINT>(device());
    }();
    // Windows names carry at most four hexadecimal digits; keep them
    // nonzero (0 means failure).
    const UINT value = (seed + counter.fetch_add(1) * 40503u) & 0xFFFFu;
    return value == 0 ? 1 : value;
}

} // namespace

extern "C" void platformSetTempFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(gTempLock);
    gTempFolder = folder != nullptr ? folder : "";
}

extern "C" DWORD GetTempPathA(DWORD bufferSize, char* buffer) {
    std::string folder;
    {
        // Holds the lock just for the copy, so a concurrent platformSetTempFolder cannot change
        // the string while it is measured below.
        std::lock_guard<std::mutex> lock(gTempLock);
        folder = gTempFolder;
    }
    if (folder.empty()) {
        // A TMPDIR that is set but empty counts as unset, which also keeps folder non-empty for
        // the back() call below.
        const char* env = std::getenv("TMPDIR");
        folder = (env != nullptr && *env != '\0') ? env : "/tmp";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    // As on Windows: the length needed (with the zero) when it does not fit.
    if (buffer == nullptr || folder.size() + 1 > bufferSize) {
        // For "/tmp/" a buffer of 6 is filled and 5 returned; a buffer of 5 is left untouched and
        // 6 returned.
        return static_cast<DWORD>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

extern "C" UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* name) {
    if (folder == nullptr || name == nullptr) {
        return 0;
    }
    std::string base(folder);
    // An empty folder gets no slash, so the name stays relative to the current directory instead
    // of moving to the root.
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    const std::string pre = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string{};
    // Uses the low 16 bits without leading zeros: folder "/tmp/", prefix "abcd" and number 0x2A
    // give "/tmp/abc2A.tmp".
    auto form = [&](UINT number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%X", number & 0xFFFFu);
        return base + pre + digits + ".tmp";
    };
    if (unique != 0) {
        const std::string path = form(unique);
        if (path.size() + 1 > kMaxPath) {
            return 0;
        }
        std::memcpy(name, path.c_str(), path.size() + 1);
        return unique & 0xFFFFu;
    }
    // One full cycle of nextCandidate, so a folder with every name taken ends in failure, not an
    // endless loop.
    for (int attempt = 0; attempt < 65536; ++attempt) {
        const UINT number = nextCandidate();
        const std::string path = form(number);
        if (path.size() + 1 > kMaxPath) {
            return 0;
        }
        // O_EXCL makes the check and the creation one step: if two processes pick the same number,
        // one gets the file and the other sees EEXIST and moves on.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(name, path.c_str(), path.size() + 1);
            return number;
        }
        // Only a taken name is worth another try; a missing folder or a denied permission would
        // fail for the next number too.
        if (errno != EEXIST) {
            return 0;
        }
    }
    return 0;
}

// Share mode, security, attributes and template have no effect. Failure gives kInvalidHandleValue,
// not null, so callers must compare with that.
extern "C" HANDLE CreateFileA(const char* name, DWORD access, DWORD /*shareMode*/,
                              void* /*security*/, DWORD disposition, DWORD /*attributes*/,
                              HANDLE /*templateFile*/) {
    if (name == nullptr) {
        return kInvalidHandleValue;
    }
    int flags = O_CLOEXEC;
    const bool reads = (access & kGenericRead) != 0;
    const bool writes = (access & kGenericWrite) != 0;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case kOpenExisting:
        break;
    case kOpenAlways:
        flags |= O_CREAT;
        break;
    case kTruncateExisting:
        flags |= O_TRUNC;
        break;
    default:
        return kInvalidHandleValue;
    }
    const int fd = open(name, flags, 0600);
    return fd < 0 ? kInvalidHandleValue : fdToHandle(fd);
}

extern "C" BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written,
                          void* /*overlapped*/) {
    // Cleared before anything can fail, so the caller never reads a stale count.
    if (written != nullptr) {
        *written = 0;
    }
    if (file == kInvalidHandleValue || file == nullptr) {
        return 0;
    }
    const int fd = handleToFd(file);
    const char* p = static_cast<const char*>(buffer);
    DWORD done = 0;
    // write may take less than asked: 4 bytes out of 10 leave 6 to send from p + 4. A count of 0
    // makes no call and succeeds.
    while (done < count) {
        const ssize_t n = write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr) {
        *written = done;
    }
    return done == count;
}

// Stops after one successful read, so fewer bytes than asked is still success and a caller that
// needs them all must call again. End of file returns 1 with *read at 0.
extern "C" BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read,
                         void* /*overlapped*/) {
    if (read != nullptr) {
        *read = 0;
    }
    if (file == kInvalidHandleValue || file == nullptr) {
        return 0;
    }
    ssize_t n;
    do {
        // The :: is needed because the parameter named read hides the POSIX function.
        n = ::read(handleToFd(file), buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return 0;
    }
    if (read != nullptr) {
        *read = static_cast<DWORD>(n);
    }
    return 1;
}

extern "C" BOOL CloseHandle(HANDLE handle) {
    if (handle == kInvalidHandleValue || handle == nullptr) {
        return 0;
    }
    // Not repeated after EINTR: Linux has released the descriptor by then, and a second close
    // could hit one that another thread has just opened.
    return close(handleToFd(handle)) == 0;
}

extern "C" BOOL DeleteFileA(const char* name) {
    return name != nullptr && unlink(name) == 0;
}

extern "C" BOOL FlushFileBuffers(HANDLE file) {
    if (file == kInvalidHandleValue || file == nullptr) {
        return 0;
    }
    int status;
    do {
        status = fdatasync(handleToFd(file));
    } while (status != 0 && errno == EINTR);
    // A file that cannot be synchronised (a device) has nothing to make
    // durable.
    return status == 0 || errno == EINVAL;
}

extern "C" DWORD SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh,
                                DWORD origin) {
    if (file == kInvalidHandleValue || file == nullptr) {
        return kInvalidSetFilePointer;
    }
    // The low half passes through uint32_t because its sign extension would overwrite the high
    // half. High 0 with distance -1 means 4294967295 forward; high -1 with distance -1 means one
    // byte back, as does -1 without distanceHigh.
    const int64_t move =
        distanceHigh != nullptr
            ? static_cast<int64_t>(
                  (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                  static_cast<uint32_t>(distance))
            : static_cast<int64_t>(distance);
    const int whence = origin == kFileBegin     ? SEEK_SET
                       : origin == kFileCurrent ? SEEK_CUR
                       : origin == kFileEnd     ? SEEK_END
                                                : -1;
    if (whence < 0) {
        return kInvalidSetFilePointer;
    }
    const off_t position = lseek(handleToFd(file), static_cast<off_t>(move), whence);
    if (position < 0) {
        return kInvalidSetFilePointer;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
    }
    return static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFFu);
}

extern "C" BOOL SetEndOfFile(HANDLE file) {
    if (file == kInvalidHandleValue || file == nullptr) {
        return 0;
    }
    const int fd = handleToFd(file);
    // Moving by 0 reads the position without changing it, and fails on what cannot seek, such as a
    // pipe.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    return position >= 0 && ftruncate(fd, position) == 0;
}

namespace {

// Makes the entries of the folder holding path durable (after a rename).
bool flushFolderOf(const char* path) {
    const std::string name(path);
    // "a/b" gives "a", "b" gives "." and "/b" gives "/", where the plain substring would be empty.
    const size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : name.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int status;
    do {
        status = fsync(fd);
    } while (status != 0 && errno == EINTR);
    // Some file systems cannot synchronise a folder: nothing more to do there.
    const bool flushed = status == 0 || errno == EINVAL;
    // Runs after flushed is worked out, because close may change errno.
    close(fd);
    return flushed;
}

} // namespace

extern "C" BOOL MoveFileExA(const char* existing, const char* newName, DWORD flags) {
    if (existing == nullptr || newName == nullptr ||
        (flags & ~(kMovefileReplaceExisting | kMovefileWriteThrough)) != 0) {
        return 0;
    }
    struct stat target {};
    // lstat does not follow links, so a dangling symbolic link at newName counts as existing too.
    if (lstat(newName, &target) == 0) {
        // rename needs write permission on the folder, not on the file it replaces, so access has
        // to add that refusal.
        if ((flags & kMovefileReplaceExisting) == 0 || S_ISDIR(target.st_mode) ||
            access(newName, W_OK) != 0) {
            return 0;
        }
    } else if (errno != ENOENT) {
        return 0;
    }
    if (rename(existing, newName) != 0) {
        return 0;
    }
    // A failed folder sync returns 0 after the rename has already happened.
    return (flags & kMovefileWriteThrough) == 0 || flushFolderOf(newName);
}

extern "C" BOOL ReplaceFileA(const char* replaced, const char* replacement, const char* backup,
                             DWORD flags, void* exclude, void* reserved) {
    if (replaced == nullptr || replacement == nullptr || backup != nullptr || exclude != nullptr ||
        reserved != nullptr || (flags & ~kReplacefileWriteThrough) != 0) {
        return 0;
    }
    struct stat old {};
    // With lstat a symbolic link fails the S_ISREG test, so it is refused and not replaced.
    if (lstat(replaced, &old) != 0 || !S_ISREG(old.st_mode) || access(replaced, W_OK) != 0) {
        return 0;
    }
    // Owner first: a change of owner clears the set-id bits again.
    if (chown(replacement, old.st_uid, old.st_gid) != 0) {
        (void)chown(replacement, static_cast<uid_t>(-1), old.st_gid);
    }
    struct stat now {};
    if (stat(replacement, &now) != 0) {
        return 0;
    }
    const bool ownerKept = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
    // An old mode of 04755 stays so when owner and group match, else it becomes 0755: a set-id bit
    // would otherwise grant the rights of a different owner.
    const mode_t mode = old.st_mode & (ownerKept ? 07777 : 0777);
    // The mode is set before the rename, so the file never appears under its final name with other
    // permissions.
    if (chmod(replacement, mode) != 0 || rename(replacement, replaced) != 0) {
        return 0;
    }
    return (flags & kReplacefileWriteThrough) == 0 || flushFolderOf(replaced);
}
