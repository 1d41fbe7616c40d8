// SPDX-License-Identifier: AGPL-3.0-or-later
// File services on kernel handles: POSIX descriptors, or files the host
// serves from memory under a bare name (redirected input).
#include "base/result.h"
#include "kernel/fault_injection.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kernel {
FaultCountdown gWriteFault;
FaultCountdown gReadFault;
FaultCountdown gFlushFault;
} // namespace kernel

namespace {

using Bytes = std::vector<uint8_t>;

// One open handle: a descriptor, or a read position in a memory file. The
// table holds it by shared_ptr and every call holds its own reference while
// it works, so a close from another thread only takes the handle out of the
// table: the descriptor is closed when the last call on it has returned,
// and is never reused under a call that is still running.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    explicit OpenFile(std::shared_ptr<const Bytes> memory) : memory_(std::move(memory)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const Bytes* memory() const { return memory_.get(); }
    // The read position of a memory file, guarded for calls on one handle
    // from several threads.
    std::mutex positionLock;
    int64_t position = 0;

  private:
    int fd_ = -1;
    std::shared_ptr<const Bytes> memory_;
};

using FileRef = std::shared_ptr<OpenFile>;

// gLock guards the tables only: no call holds it during I/O.
std::mutex gLock;
std::map<int32_t, FileRef> gHandles;
std::map<std::string, std::shared_ptr<const Bytes>> gMemoryFiles;
int32_t gNextHandle = 3;

bool isBareName(const char* name) {
    return std::strpbrk(name, "/:\\") == nullptr;
}

int32_t addHandle(FileRef file) {
    std::lock_guard<std::mutex> lock(gLock);
    while (gHandles.count(gNextHandle) != 0 || gNextHandle < 3) {
        gNextHandle = gNextHandle == INT32_MAX ? 3 : gNextHandle + 1;
    }
    const int32_t handle = gNextHandle++;
    gHandles.emplace(handle, std::move(file));
    return handle;
}

// The handle's record, kept alive for the caller; null for an unknown handle.
FileRef findHandle(int32_t handle) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gHandles.find(handle);
    return it == gHandles.end() ? nullptr : it->second;
}

// Runs f on the handle's record outside the table lock; -1 for an unknown
// handle.
template <typename F> int32_t withHandle(int32_t handle, F f) {
    const FileRef file = findHandle(handle);
    if (!file) {
        return -1;
    }
    return f(*file);
}

int32_t openHandle(const char* name, int32_t openFlags, int32_t permission) {
    if (name == nullptr) {
        return kKernelNoHandle;
    }
    if (isBareName(name)) {
        std::shared_ptr<const Bytes> memory;
        {
            std::lock_guard<std::mutex> lock(gLock);
            auto it = gMemoryFiles.find(name);
            if (it != gMemoryFiles.end()) {
                memory = it->second;
            }
        }
        if (memory) {
            if (openFlags != kKernelOpenReadOnly) {
                return kKernelNoHandle; // served input is read only
            }
            return addHandle(std::make_shared<OpenFile>(std::move(memory)));
        }
    }
    // The C runtime's values mean other things to Linux's open: map them.
    int flags = O_CLOEXEC;
    switch (openFlags) {
    case kKernelOpenReadOnly:
        flags |= O_RDONLY;
        break;
    case kKernelOpenReadWrite:
        flags |= O_RDWR;
        break;
    case kKernelOpenReadWriteCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    case kKernelOpenCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL; // a name that exists, link or not, fails
        break;
    default:
        return kKernelNoHandle;
    }
    // As the C runtime means its permission values: a writable file can also
    // be read (0x80, with or without 0x100, gives 0666); 0x100 alone makes it
    // read-only. Other bits have no meaning and give no access.
    mode_t mode = 0;
    if ((permission & kKernelPermissionWrite) != 0) {
        mode = 0666;
    } else if ((permission & kKernelPermissionRead) != 0) {
        mode = 0444;
    }
    int fd;
    do {
        fd = open(name, flags, mode); // the umask applies
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return kKernelNoHandle;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return kKernelNoHandle;
    }
    FileRef file;
    try {
        file = std::make_shared<OpenFile>(fd);
    } catch (...) {
        close(fd);
        throw;
    }
    return addHandle(std::move(file));
}

} // namespace

extern "C" int32_t kernelRegisterMemoryFile(const char* bareName, const void* data, size_t size) {
    if (bareName == nullptr || !isBareName(bareName)) {
        return kResultInvalidRequest.code();
    }
    try {
        const std::string name(bareName);
        if (data == nullptr) {
            std::lock_guard<std::mutex> lock(gLock);
            gMemoryFiles.erase(name);
            return kResultOk.code();
        }
        auto bytes = std::make_shared<Bytes>(static_cast<const uint8_t*>(data),
                                             static_cast<const uint8_t*>(data) + size);
        std::lock_guard<std::mutex> lock(gLock);
        gMemoryFiles[name] = std::move(bytes);
        return kResultOk.code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

extern "C" int32_t kernelFileOpen(const char* name, int32_t openFlags, int32_t permission) {
    try {
        return openHandle(name, openFlags, permission);
    } catch (...) {
        return kKernelNoHandle; // no memory for the record or the table entry
    }
}

extern "C" void kernelFileClose(int32_t handle) {
    FileRef file;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gHandles.find(handle);
        if (it == gHandles.end()) {
            return;
        }
        file = std::move(it->second);
        gHandles.erase(it);
    }
    // The descriptor closes here, or when a call still running on it ends.
}

extern "C" int32_t kernelFileRead(int32_t handle, void* buffer, int32_t count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    if (kernel::gReadFault.take(1) < 1) {
        return -1;
    }
    return withHandle(handle, [&](OpenFile& file) -> int32_t {
        if (const Bytes* memory = file.memory()) {
            std::lock_guard<std::mutex> hold(file.positionLock);
            const int64_t size = static_cast<int64_t>(memory->size());
            const int64_t available = file.position < size ? size - file.position : 0;
            const int64_t n = available < count ? available : count;
            if (n > 0) {
                std::memcpy(buffer, memory->data() + file.position, static_cast<size_t>(n));
            }
            file.position += n;
            return static_cast<int32_t>(n);
        }
        int32_t done = 0;
        while (done < count) {
            const ssize_t n = read(file.fd(), static_cast<char*>(buffer) + done,
                                   static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                break;
            }
            done += static_cast<int32_t>(n);
        }
        return done;
    });
}

extern "C" int32_t kernelFileWrite(int32_t handle, const void* buffer, int32_t count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    const int32_t allowed = static_cast<int32_t>(kernel::gWriteFault.take(count));
    return withHandle(handle, [&](OpenFile& file) -> int32_t {
        if (file.memory() != nullptr) {
            return -1;
        }
        int32_t done = 0;
        while (done < allowed) {
            const ssize_t n = write(file.fd(), static_cast<const char*>(buffer) + done,
                                    static_cast<size_t>(allowed - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<int32_t>(n);
        }
        return done;
    });
}

extern "C" int32_t kernelFileSeek(int32_t handle, int32_t offset, int32_t origin) {
    return withHandle(handle, [&](OpenFile& file) -> int32_t {
        if (const Bytes* memory = file.memory()) {
            std::lock_guard<std::mutex> hold(file.positionLock);
            int64_t base;
            switch (origin) {
            case kKernelSeekStart:
                base = 0;
                break;
            case kKernelSeekCurrent:
                base = file.position;
                break;
            case kKernelSeekEnd:
                base = static_cast<int64_t>(memory->size());
                break;
            default:
                return -1;
            }
            const int64_t target = base + offset;
            if (target < 0 || target > INT32_MAX) {
                return -1;
            }
            file.position = target;
            return static_cast<int32_t>(target);
        }
        int whence;
        switch (origin) {
        case kKernelSeekStart:
            whence = SEEK_SET;
            break;
        case kKernelSeekCurrent:
            whence = SEEK_CUR;
            break;
        case kKernelSeekEnd:
            whence = SEEK_END;
            break;
        default:
            return -1;
        }
        const off_t position = lseek(file.fd(), static_cast<off_t>(offset), whence);
        if (position < 0 || position > INT32_MAX) {
            return -1;
        }
        return static_cast<int32_t>(position);
    });
}

extern "C" int32_t kernelFileSetLength(int32_t handle, int32_t length) {
    if (length < 0) {
        return -1;
    }
    return withHandle(handle, [&](OpenFile& file) -> int32_t {
        if (file.memory() != nullptr) {
            return -1;
        }
        return ftruncate(file.fd(), static_cast<off_t>(length)) == 0 ? 1 : -1;
    });
}

extern "C" int32_t kernelFileFlush(int32_t handle) {
    if (kernel::gFlushFault.take(1) < 1) {
        return -1;
    }
    return withHandle(handle, [&](OpenFile& file) -> int32_t {
        if (file.memory() != nullptr) {
            return -1;
        }
        int status;
        do {
            status = fdatasync(file.fd());
        } while (status != 0 && errno == EINTR);
        // A descriptor that cannot be synchronised (a device) has nothing to
        // make durable.
        return status == 0 || errno == EINVAL ? 1 : -1;
    });
}

extern "C" int64_t kernelOpenHandles(void) {
    std::lock_guard<std::mutex> lock(gLock);
    return static_cast<int64_t>(gHandles.size());
}

extern "C" void kernelFaultWritesAfter(int64_t writeBytes) {
    kernel::gWriteFault.remaining = writeBytes < 0 ? -1 : writeBytes;
}

extern "C" void kernelFaultReadsAfter(int64_t reads) {
    kernel::gReadFault.remaining = reads < 0 ? -1 : reads;
}

extern "C" void kernelFaultFlushesAfter(int64_t flushes) {
    kernel::gFlushFault.remaining = flushes < 0 ? -1 : flushes;
}
