// SPDX-License-Identifier: AGPL-3.0-or-later
// A kernel file handle that closes itself.
#pragma once

#include <pdffilter/kernel_services.h>

#include <cstdint>

// Owns one kernel file handle, with kKernelNoHandle standing for none. Moves pass the handle on
// through release(), which empties the source, so only one object closes it; copying is deleted
// for the same reason. The int32_t constructor takes ownership of the handle it is given.
class KernelFile {
  public:
    KernelFile() = default;
    explicit KernelFile(int32_t handle) : handle_(handle) {}
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;
    KernelFile(KernelFile&& other) noexcept : handle_(other.release()) {}
    KernelFile& operator=(KernelFile&& other) noexcept {
        // Moving onto itself must not reach close(), which would lose the handle being kept.
        if (this != &other) {
            close();
            handle_ = other.release();
        }
        return *this;
    }
    ~KernelFile() { close(); }

    static KernelFile open(const char* name, int32_t openFlags, int32_t permission) {
        return KernelFile(kernelFileOpen(name, openFlags, permission));
    }

    [[nodiscard]] bool isOpen() const { return handle_ != kKernelNoHandle; }
    [[nodiscard]] int32_t handle() const { return handle_; }
    int32_t release() {
        const int32_t h = handle_;
        handle_ = kKernelNoHandle;
        return h;
    }
    void close() {
        // Clearing the handle afterwards makes a second close() do nothing.
        if (handle_ != kKernelNoHandle) {
            kernelFileClose(handle_);
            handle_ = kKernelNoHandle;
        }
    }

  private:
    int32_t handle_ = kKernelNoHandle;
};
