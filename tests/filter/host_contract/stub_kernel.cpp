// SPDX-License-Identifier: AGPL-3.0-or-later
// A kernel that offers its filters exactly the file, memory, thread-slot
// and bitmap services of pdffilter/kernel_services.h, by the kernel's own
// library name, and nothing else: no flush, no length service, none of the
// stand-in's host calls. Built to show that the filter loads and works
// against such a kernel.
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Handles are descriptors moved out of the range of small numbers, so that
// a handle taken for a descriptor fails.
constexpr int32_t kHandleBase = 1000;

// Handle 1003 is descriptor 3. Anything below the base becomes -1, on which the system calls fail
// with EBADF.
int fdOf(int32_t handle) {
    return handle >= kHandleBase ? handle - kHandleBase : -1;
}

} // namespace

extern "C" {

int32_t kernelFileOpen(const char* name, int32_t openFlags, int32_t permission) {
    if (name == nullptr) {
        return kKernelNoHandle;
    }
    // The C runtime's values: 0x100 creates, 0x400 fails on an existing name.
    int flags = O_CLOEXEC | ((openFlags & 3) == kKernelOpenReadWrite ? O_RDWR : O_RDONLY);
    if ((openFlags & 0x100) != 0) {
        flags |= O_CREAT;
    }
    if ((openFlags & 0x400) != 0) {
        flags |= O_EXCL;
    }
    // Matters only when the open creates the file, and the process umask still takes bits away.
    const mode_t mode = (permission & kKernelPermissionWrite) != 0 ? 0666 : 0444;
    const int fd = open(name, flags, mode);
    if (fd < 0) {
        return kKernelNoHandle;
    }
    struct stat facts {};
    // A read-only open of a folder succeeds, so the type has to be checked on the descriptor,
    // which is closed again before the refusal.
    if (fstat(fd, &facts) != 0 || S_ISDIR(facts.st_mode)) {
        close(fd);
        return kKernelNoHandle;
    }
    return fd + kHandleBase;
}

void kernelFileClose(int32_t handle) {
    if (fdOf(handle) >= 0) {
        close(fdOf(handle));
    }
}

// Reads on until count bytes have arrived or the file ends, so a short result means end of file.
// An error gives -1 even if some bytes were already read.
int32_t kernelFileRead(int32_t handle, void* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = read(fdOf(handle), static_cast<char*>(buffer) + done,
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
}

// Unlike a read, a failed write reports the bytes written so far and not -1. The caller has to
// compare the result with count to notice it.
int32_t kernelFileWrite(int32_t handle, const void* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = write(fdOf(handle), static_cast<const char*>(buffer) + done,
                                static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t kernelFileSeek(int32_t handle, int32_t offset, int32_t origin) {
    const int whence = origin == kKernelSeekStart     ? SEEK_SET
                       : origin == kKernelSeekCurrent ? SEEK_CUR
                                                      : SEEK_END;
    // With offset 0 from the end this gives the file length, as long as it fits an int32_t; a
    // position above 2147483647 is answered with -1.
    const off_t position = lseek(fdOf(handle), offset, whence);
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

// Zero bytes are allocated as one, so a null result means failure and not an empty block.
void* kernelMemAlloc(int32_t size) {
    return size < 0 ? nullptr : std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

// A size of zero must not reach realloc, which may then free the block. When null is returned, the
// old block is still valid and still belongs to the caller.
void* kernelMemRealloc(void* block, int32_t size) {
    return size < 0 ? nullptr : std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
}

void kernelMemFree(void* block) {
    std::free(block);
}

void* kernelMemAllocArray(int32_t elementSize, int32_t count) {
    // Two pointer-sized words whatever the element size says, as the slot
    // record needs them.
    (void)elementSize;
    // The block comes back zeroed: with 8-byte pointers, a count of 4 gives 64 zero bytes.
    return std::calloc(static_cast<size_t>(count), 2 * sizeof(void*));
}

// The key has no destructor, so a value still set when its thread ends is not freed here. Each
// thread reads null until it sets its own value.
int32_t kernelSlotAlloc(void) {
    pthread_key_t key;
    return pthread_key_create(&key, nullptr) == 0 ? static_cast<int32_t>(key) : -1;
}

void kernelSlotSet(int32_t index, void* value) {
    (void)pthread_setspecific(static_cast<pthread_key_t>(index), value);
}

void* kernelSlotGet(int32_t index) {
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

void kernelSlotFree(int32_t index) {
    (void)pthread_key_delete(static_cast<pthread_key_t>(index));
}

// Makes a copy with pixels of its own; 1 is success, -13 a bad argument and -1 lack of memory. The
// pixels are allocated before the destination is touched, so a failure leaves it as it was. A
// destination that still owns pixels has to be freed first, because its pointer is overwritten.
int32_t kernelBitmapCopy(KernelBitmap* destination, const KernelBitmap* source,
                         int32_t recordSize) {
    if (destination == nullptr || source == nullptr || recordSize != kKernelBitmapRecordSize) {
        return -13;
    }
    // Both factors are widened before multiplying: 70000 bytes by 40000 lines is 2.8e9, too much
    // for int32_t.
    const size_t bytes =
        static_cast<size_t>(source->bytesPerLine) * static_cast<size_t>(source->height);
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
    if (pixels == nullptr) {
        return -1;
    }
    std::memcpy(pixels, source->pixels, bytes);
    std::memcpy(destination, source, sizeof *destination);
    // Has to follow the record copy, which brings in the source's pointer. Otherwise both records
    // would share one block and free it twice.
    destination->pixels = pixels;
    return 1;
}

void kernelBitmapFree(KernelBitmap* bitmap) {
    if (bitmap != nullptr) {
        std::free(bitmap->pixels);
        // The record itself stays with the caller. The null pointer makes a second call harmless.
        bitmap->pixels = nullptr;
    }
}

// Checks its arguments and stores nothing, so the colours do not show up in the bitmap.
int32_t kernelBitmapPutColors(KernelBitmap* bitmap, const uint8_t* entries, int32_t count) {
    return bitmap != nullptr && entries != nullptr && count >= 0 ? 1 : -13;
}

// Works in place and accepts only a null destination. If the order differs, the lines are mirrored
// top to bottom: of five lines, 0 and 4 change places, then 1 and 3, and 2 stays. A bitmap already
// in the wanted order is left alone, so repeating a call does not flip it back.
int32_t kernelBitmapSetRowOrder(KernelBitmap* destination, KernelBitmap* bitmap, int32_t recordSize,
                                int32_t order) {
    if (destination != nullptr || bitmap == nullptr || recordSize != kKernelBitmapRecordSize) {
        return -13;
    }
    if (bitmap->rowOrder != order) {
        const size_t line = static_cast<size_t>(bitmap->bytesPerLine);
        for (int32_t top = 0, bottom = bitmap->height - 1; top < bottom; ++top, --bottom) {
            for (size_t i = 0; i < line; ++i) {
                std::swap(bitmap->pixels[top * line + i], bitmap->pixels[bottom * line + i]);
            }
        }
        bitmap->rowOrder = order;
    }
    return 1;
}

// Another check of the arguments alone; the palette is neither read nor kept.
int32_t kernelBitmapSetPalette(KernelBitmap* bitmap, void* paletteHandle) {
    return bitmap != nullptr && paletteHandle != nullptr ? 1 : -13;
}

} // extern "C"
