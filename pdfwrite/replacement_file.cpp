#include "pdfwrite/replacement_file.h"

#include "base/result.h"
#include "platform/win_api.h"
#include <pdffilter/kernel_services.h>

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

std::string privateName(const std::string& folder) {
    std::random_device device;
    char name[48];
    std::snprintf(name, sizeof name, ".pdffilter-%08x%08x.tmp", static_cast<unsigned>(device()),
                  static_cast<unsigned>(device()));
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
}

KernelFile ReplacementFile::create(const char* targetName) {
    discard();
    target_ = finalName(targetName);
    if (isSpecialFile(target_)) {
        return KernelFile();
    }
    const std::string folder = folderOf(target_);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = privateName(folder);
        KernelFile file =
            KernelFile::open(name.c_str(), kKernelOpenCreateNew, kKernelPermissionWrite);
        if (file.isOpen()) {
            name_ = std::move(name);
            return file;
        }
    }
    return KernelFile();
}

Result ReplacementFile::putInPlace(KernelFile& file) {
    if (name_.empty() || !file.isOpen()) {
        return kResultCannotCreate;
    }
    // The data must be on the storage before the name points at it, or a
    // crash could leave the target name on an empty file.
    if (kernelFileFlush(file.handle()) != 1) {
        file.close();
        discard();
        return kResultWriteFailed;
    }
    file.close();
    if (MoveFileExA(name_.c_str(), target_.c_str(),
                    kMovefileReplaceExisting | kMovefileWriteThrough) == 0) {
        discard();
        return kResultCannotCreate;
    }
    name_.clear();
    return kResultOk;
}
