// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/replacement_file.h"

#include "base/result.h"
#include "pdfwrite/file_durability.h"
#include "pdfwrite/leftover_files.h"
#include "platform/platform_file.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>
#include <pdffilter/update_lock.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace {

// Random names cannot collide in practice; a few tries cover a name taken by
// chance, and the rest are failures that a new name does not mend.
constexpr int kCreateAttempts = 8;

// The target's folder with its "/", or "" for a name without a folder.
std::string folderOf(const std::string& target) {
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string{} : target.substr(0, slash + 1);
}

// As many links as the system itself follows in one name.
constexpr int kMaxLinks = 40;

// The name a chain of symbolic links ends in; name itself when it is no
// link, and the last name reached when a link leads nowhere or the chain
// is too long (the save then fails or creates that name, as writing
// through the link would).
std::string finalName(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path path(name);
    for (int link = 0; link < kMaxLinks; ++link) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            break;
        }
        const fs::path next = fs::read_symlink(path, error);
        if (error) {
            break;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path.string();
}

// A name that exists and is neither an ordinary file nor a folder: a
// device, a named pipe, a socket.
bool isSpecialFile(const std::string& name) {
    std::error_code error;
    const auto status = std::filesystem::status(name, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

// A target that a rename would harm or that no rename can replace: an
// ordinary file with other names (they would keep the old file), or one in
// a folder the process may not write (no private file can be made there).
// Written in place only when the process may write it.
bool mustWriteInPlace(const std::string& target, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(target, error)) ||
        access(target.c_str(), W_OK) != 0) {
        return false;
    }
    const auto links = fs::hard_link_count(target, error);
    const std::string here = folder.empty() ? std::string(".") : folder;
    return (!error && links > 1) || access(here.c_str(), W_OK | X_OK) != 0;
}

// Writes every byte of from over the start of to (an existing file), cuts
// to at their end and flushes it.
bool copyOver(const std::string& from, const std::string& to) {
    const PlatformFile source(from.c_str(), kGenericRead, kOpenExisting);
    const PlatformFile destination(to.c_str(), kGenericWrite, kOpenExisting);
    if (!source.isOpen() || !destination.isOpen()) {
        return false;
    }
    static constexpr DWORD kPiece = 64 * 1024;
    std::string piece(kPiece, '\0');
    for (;;) {
        DWORD got = 0;
        if (ReadFile(source.handle(), piece.data(), kPiece, &got, nullptr) == 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        DWORD written = 0;
        if (WriteFile(destination.handle(), piece.data(), got, &written, nullptr) == 0 ||
            written != got) {
            return false;
        }
    }
    return SetEndOfFile(destination.handle()) != 0 && FlushFileBuffers(destination.handle()) != 0;
}

std::string privateName(const std::string& folder) {
    std::random_device device;
    char name[48];
    std::snprintf(name, sizeof name,
                  PDFFILTER_PRIVATE_FILE_PREFIX "%08x%08x" PDFFILTER_PRIVATE_FILE_SUFFIX,
                  static_cast<unsigned>(device()), static_cast<unsigned>(device()));
    return folder + name;
}

} // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() {
    if (!name_.empty()) {
        DeleteFileA(name_.c_str());
        name_.clear();
    }
    if (!backup_.empty()) {
        // A save that failed after the target was emptied: the old bytes go
        // back. Should that fail too, the copy is the only one left: it stays.
        if (copyOver(backup_, target_)) {
            DeleteFileA(backup_.c_str());
        }
        backup_.clear();
    }
    inPlace_ = false;
    // Only once the private file is gone, so that no sweep takes it for a
    // leftover meanwhile.
    lock_.release();
}

KernelFile ReplacementFile::create(const char* targetName) {
    discard();
    target_ = finalName(targetName);
    if (isSpecialFile(target_)) {
        return KernelFile();
    }
    return mustWriteInPlace(target_, folderOf(target_)) ? openInPlace() : createPrivateFile();
}

KernelFile ReplacementFile::createPrivateFile() {
    const std::string folder = folderOf(target_);
    // A folder on disk (a bare name is the kernel's) may hold what killed
    // saves left there.
    if (!folder.empty()) {
        removeLeftoverPrivateFiles(folder);
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = privateName(folder);
        KernelFile file =
            KernelFile::open(name.c_str(), kKernelOpenCreateNew, kKernelPermissionWrite);
        if (file.isOpen()) {
            // Its lock tells a later save that its writer is alive.
            if (lock_.open(name.c_str())) {
                (void)lock_.tryTake();
            }
            name_ = std::move(name);
            return file;
        }
    }
    return KernelFile();
}

KernelFile ReplacementFile::openInPlace() {
    char folder[kMaxPath];
    char backup[kMaxPath];
    const DWORD length = GetTempPathA(kMaxPath, folder);
    if (length == 0 || length >= kMaxPath || GetTempFileNameA(folder, "pfb", 0, backup) == 0) {
        return KernelFile();
    }
    // Nothing of the target changes before its bytes are safe.
    const std::string saved(backup);
    KernelFile file =
        copyOver(target_, saved)
            ? KernelFile::open(target_.c_str(), kKernelOpenReadWrite, kKernelPermissionWrite)
            : KernelFile();
    if (!file.isOpen()) {
        DeleteFileA(saved.c_str());
        return KernelFile();
    }
    backup_ = saved;
    inPlace_ = true;
    // The new file is written from byte 0 and must end at its own last
    // byte.
    if (!setKernelFileLength(file.handle(), target_.c_str(), 0).ok()) {
        file.close();
        discard();
        return KernelFile();
    }
    return file;
}

Result ReplacementFile::putInPlace(KernelFile& file) {
    if ((name_.empty() && !inPlace_) || !file.isOpen()) {
        return kResultCannotCreate;
    }
    // The data must be on the storage before the name points at it (or, in
    // place, before the old bytes are dropped), or a crash could leave the
    // target name on an empty file.
    if (!flushKernelFile(file.handle(), inPlace_ ? target_.c_str() : name_.c_str()).ok()) {
        file.close();
        discard();
        return kResultWriteFailed;
    }
    file.close();
    if (inPlace_) {
        DeleteFileA(backup_.c_str());
        backup_.clear();
        return kResultOk;
    }
    // An existing target hands its mode and owner on; a new one takes what
    // a new file gets.
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(target_, error));
    const BOOL placed = exists ? ReplaceFileA(target_.c_str(), name_.c_str(), nullptr,
                                              kReplacefileWriteThrough, nullptr, nullptr)
                               : MoveFileExA(name_.c_str(), target_.c_str(),
                                             kMovefileReplaceExisting | kMovefileWriteThrough);
    if (placed == 0) {
        discard();
        return kResultCannotCreate;
    }
    name_.clear();
    lock_.release();
    return kResultOk;
}
