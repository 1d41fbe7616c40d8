// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/temporary_copy.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

// The copy goes through a buffer of this size, never the whole file at once.
constexpr int32_t kCopyPieceBytes = 64 * 1024;

// FILE_SHARE_READ | FILE_SHARE_WRITE.
constexpr DWORD kShareReadWrite = 0x1 | 0x2;

// Owns one block from the kernel's allocator and frees it on every return. A failed allocation
// leaves it holding null, so bytes() must be checked before use.
class KernelBlock {
  public:
    explicit KernelBlock(int32_t size) : block_(kernelMemAlloc(size)) {}
    ~KernelBlock() {
        if (block_ != nullptr) {
            kernelMemFree(block_);
        }
    }
    KernelBlock(const KernelBlock&) = delete;
    KernelBlock& operator=(const KernelBlock&) = delete;
    [[nodiscard]] uint8_t* bytes() const { return static_cast<uint8_t*>(block_); }

  private:
    void* block_;
};

// A named temporary file that is deleted unless kept.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    // The handle is closed before the delete, and the delete happens only for a file that create()
    // named and that was not kept, so an early return during a copy leaves no partial file.
    ~TemporaryFile() {
        (void)close();
        if (named_ && !kept_) {
            DeleteFileA(name_);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // GetTempFileNameA creates the file empty (race-free, owner only).
    [[nodiscard]] bool create() {
        char folder[kMaxPath];
        const DWORD length = GetTempPathA(kMaxPath, folder);
        if (length == 0 || length >= kMaxPath) {
            return false;
        }
        if (GetTempFileNameA(folder, "tmp", 0, name_) == 0) {
            return false;
        }
        // Set before the open, so that the destructor also deletes a file that was created but
        // could not be opened.
        named_ = true;
        handle_ = CreateFileA(name_, kGenericRead | kGenericWrite, kShareReadWrite, nullptr,
                              kCreateAlways, 0, nullptr);
        return handle_ != kInvalidHandleValue;
    }
    [[nodiscard]] bool write(const uint8_t* bytes, int32_t count) {
        DWORD written = 0;
        return WriteFile(handle_, bytes, static_cast<DWORD>(count), &written, nullptr) != 0 &&
               written == static_cast<DWORD>(count);
    }
    [[nodiscard]] bool close() {
        if (handle_ == kInvalidHandleValue) {
            return true;
        }
        const bool closed = CloseHandle(handle_) != 0;
        // Dropped even when CloseHandle fails, so the destructor's own close() finds nothing left
        // to do.
        handle_ = kInvalidHandleValue;
        return closed;
    }
    void keep() { kept_ = true; }
    [[nodiscard]] const char* name() const { return name_; }

  private:
    char name_[kMaxPath] = {};
    HANDLE handle_ = kInvalidHandleValue;
    bool named_ = false;
    bool kept_ = false;
};

// Copies the whole content of the kernel file into a temporary file.
Result copyToTemporary(int32_t handle, char* nameOut, int32_t* created) {
    // Seeking to the end gives the length; the second seek puts the position back at the start,
    // without which the first read would begin at the end.
    const int32_t length = kernelFileSeek(handle, 0, kKernelSeekEnd);
    if (length < 0 || kernelFileSeek(handle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    KernelBlock piece(kCopyPieceBytes);
    if (piece.bytes() == nullptr) {
        return kResultNoMemory;
    }
    TemporaryFile copy;
    if (!copy.create()) {
        return kResultNoTemporaryCopy;
    }
    int32_t remaining = length;
    while (remaining > 0) {
        // A file of 150000 bytes goes in pieces of 65536, 65536 and 18928 bytes; an empty one
        // skips the loop and still gives a valid, empty copy.
        const int32_t want = remaining < kCopyPieceBytes ? remaining : kCopyPieceBytes;
        if (kernelFileRead(handle, piece.bytes(), want) != want) {
            return kResultReadFailed;
        }
        if (!copy.write(piece.bytes(), want)) {
            return kResultNoTemporaryCopy;
        }
        remaining -= want;
    }
    if (!copy.close()) {
        return kResultNoTemporaryCopy;
    }
    // Reached only after every byte is written and the close has succeeded; a return before this
    // line leaves kept_ false and the file is deleted.
    copy.keep();
    std::memcpy(nameOut, copy.name(), std::strlen(copy.name()) + 1);
    *created = 1;
    return kPreparedCopy;
}

} // namespace

int32_t isBareFileName(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '/' || name[i] == ':' || name[i] == '\\') {
            return 0;
        }
    }
    return 1;
}

Result prepareInputFile(const char* fileName, int32_t fileHandle, char* nameOut, int32_t* created) {
    // Cleared ahead of the argument check, so that even a refused request leaves the caller's flag
    // at 0.
    if (created != nullptr) {
        *created = 0;
    }
    if (fileName == nullptr || nameOut == nullptr || created == nullptr) {
        return kResultInvalidRequest;
    }
    nameOut[0] = '\0';
    // A name cut to fit would make readers open another file.
    const size_t nameLength = std::strlen(fileName);
    if (nameLength >= static_cast<size_t>(kMaxPath)) {
        return kResultInvalidRequest;
    }
    // Holds the file only when it is opened here; a handle from the caller is used through the
    // plain integer and stays open.
    KernelFile opened;
    int32_t handle = fileHandle;
    if (handle == kKernelNoHandle) {
        opened = KernelFile::open(fileName, kKernelOpenReadOnly, kKernelPermissionRead);
        if (!opened.isOpen()) {
            return kResultCannotOpen;
        }
        handle = opened.handle();
    }
    // The open above comes first for both kinds of name, so without a caller's handle a name with
    // a path element that the kernel cannot open fails too instead of being handed back.
    if (isBareFileName(fileName, nameLength) == 0) {
        std::memcpy(nameOut, fileName, nameLength + 1);
        return kPreparedAsGiven;
    }
    return copyToTemporary(handle, nameOut, created);
}
