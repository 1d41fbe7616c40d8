#include "render/interpreter_folder.h"

#include "platform/win_api.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kFolderPrefix[] = "pdffilter-gs-";

struct FolderState {
    std::mutex lock;
    std::string folder; // without the trailing "/"; empty until made
};

FolderState& folderState() {
    static FolderState state;
    return state;
}

// A directory of this user that no one else may enter, reached without
// following a link.
bool isPrivateFolder(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == geteuid() && (facts.st_mode & 0777) == 0700;
}

// The process number in a folder name pdffilter-gs-PID-XXXXXX, or 0.
pid_t ownerOf(const std::string& name) {
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (name.compare(0, prefix, kFolderPrefix) != 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix, &end, 10);
    if (end == name.c_str() + prefix || *end != '-' || pid <= 0) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// Removes the folders of this user's processes that have ended.
void removeAbandonedFolders(const std::string& base) {
    std::error_code error;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const pid_t owner = ownerOf(it->path().filename().string());
        if (owner == 0 || owner == getpid() || !isPrivateFolder(it->path().string())) {
            continue;
        }
        if (kill(owner, 0) != 0 && errno == ESRCH) {
            abandoned.push_back(it->path());
        }
    }
    for (const fs::path& folder : abandoned) {
        fs::remove_all(folder, error);
    }
}

// The first folder of the process, and TMPDIR naming it.
bool makeFirstFolder(FolderState& state) {
    char base[kMaxPath];
    const DWORD length = GetTempPathA(kMaxPath, base);
    if (length == 0 || length >= kMaxPath) {
        return false;
    }
    // The interpreter would resolve a relative TMPDIR against whatever folder
    // is current when an instance starts.
    std::error_code error;
    const std::string folder = fs::absolute(base, error).string();
    if (error || folder.empty() || folder.back() != '/') {
        return false;
    }
    removeAbandonedFolders(folder);
    std::string pattern = folder + kFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    // The filter's own temporary files (copies of the input among them) keep
    // the folder they had: another load's page must not see them.
    platformSetTempFolder(base);
    if (setenv("TMPDIR", pattern.c_str(), 1) != 0) {
        rmdir(pattern.c_str());
        return false;
    }
    state.folder = pattern;
    return true;
}

} // namespace

bool prepareInterpreterFolder() {
    FolderState& state = folderState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.folder.empty() && !makeFirstFolder(state)) {
        return false;
    }
    // A host that changed TMPDIR since, or a folder that is no longer this
    // user's alone, would let the instance see other files.
    const char* named = std::getenv("TMPDIR");
    return named != nullptr && state.folder == named && isPrivateFolder(state.folder);
}

std::string interpreterFolderPath() {
    FolderState& state = folderState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.folder.empty() ? std::string() : state.folder + "/";
}
