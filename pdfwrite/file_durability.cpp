// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/file_durability.h"

#include "base/result.h"
#include "platform/platform_file.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>

#include <atomic>

// Weak references: a kernel without these services leaves them null instead
// of failing the filter's load. (On Windows the same is a GetProcAddress
// on the kernel's module.)
extern "C" int32_t kernelFileFlush(int32_t handle) __attribute__((weak));
extern "C" int32_t kernelFileSetLength(int32_t handle, int32_t length) __attribute__((weak));

namespace {

// Read anew on each lookup, so a change takes effect with the next call. Relaxed order is enough
// because no other data is published through the flag.
std::atomic<bool> gServicesOff{false};

using FlushService = int32_t (*)(int32_t);
using LengthService = int32_t (*)(int32_t, int32_t);

// The address of an unresolved weak function is null, so a kernel without the service and a
// switched-off service look the same to the caller.
FlushService flushService() {
    return gServicesOff.load(std::memory_order_relaxed) ? nullptr : &kernelFileFlush;
}

LengthService lengthService() {
    return gServicesOff.load(std::memory_order_relaxed) ? nullptr : &kernelFileSetLength;
}

} // namespace

Result flushKernelFile(int32_t file, const char* name) {
    if (FlushService flush = flushService(); flush != nullptr) {
        return flush(file) == 1 ? kResultOk : kResultWriteFailed;
    }
    // The fallback opens a second handle by name. It asks for write access because
    // FlushFileBuffers fails on a handle without it.
    const PlatformFile platform(name, kGenericRead | kGenericWrite, kOpenExisting);
    if (!platform.isOpen()) {
        return kResultOk;
    }
    return FlushFileBuffers(platform.handle()) != 0 ? kResultOk : kResultWriteFailed;
}

Result setKernelFileLength(int32_t file, const char* name, int32_t length) {
    // Tested ahead of both routes, so neither the kernel service nor SetFilePointer gets a
    // negative length.
    if (length < 0) {
        return kResultWriteFailed;
    }
    if (LengthService cut = lengthService(); cut != nullptr) {
        return cut(file, length) == 1 ? kResultOk : kResultWriteFailed;
    }
    const PlatformFile platform(name, kGenericRead | kGenericWrite, kOpenExisting);
    // SetEndOfFile cuts at the handle's own position, so the pointer has to move first. That
    // happens on the second handle, which leaves the position of the kernel's handle alone. A
    // length of at most INT32_MAX cannot be mistaken for the failure value.
    if (!platform.isOpen() ||
        SetFilePointer(platform.handle(), length, nullptr, kFileBegin) == kInvalidSetFilePointer) {
        return kResultWriteFailed;
    }
    return SetEndOfFile(platform.handle()) != 0 ? kResultOk : kResultWriteFailed;
}

void setKernelFileServicesOff(bool off) {
    gServicesOff.store(off, std::memory_order_relaxed);
}
