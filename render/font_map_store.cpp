// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/font_map_store.h"

#include "render/font_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// FNV-1a, 64 bits: a stamp and a file name, not a defence.
class Hash {
  public:
    void add(const std::string& text) {
        for (const char c : text) {
            value_ = (value_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        value_ = (value_ ^ 0xff) * 0x100000001b3ULL; // ends the piece
    }
    void add(int64_t number) { add(std::to_string(number)); }
    [[nodiscard]] std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
        return text;
    }

  private:
    uint64_t value_ = 0xcbf29ce484222325ULL;
};

void addFacts(Hash* hash, const std::string& path) {
    struct stat facts {};
    hash->add(path);
    if (lstat(path.c_str(), &facts) != 0) {
        hash->add(int64_t{-1});
        return;
    }
    hash->add(static_cast<int64_t>(facts.st_size));
    hash->add(static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec);
    hash->add(static_cast<int64_t>(facts.st_ctim.tv_sec) * 1000000000 + facts.st_ctim.tv_nsec);
}

std::string stampOf(const std::string& fontsFolder, const std::string& interpreterFolder) {
    Hash hash;
    addFacts(&hash, fontsFolder);
    std::error_code error;
    for (fs::recursive_directory_iterator it(fontsFolder, error), end; !error && it != end;
         it.increment(error)) {
        addFacts(&hash, it->path().string());
    }
    if (!interpreterFolder.empty()) {
        addFacts(&hash, interpreterFolder + "/Resource/Font");
        addFacts(&hash, interpreterFolder + "/Resource/Init/Fontmap.GS");
    }
    return "% stamp " + hash.hex();
}

bool isPrivateFolder(const std::string& path) {
    struct stat facts {};
    return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == geteuid() && (facts.st_mode & 0777) == 0700;
}

// A folder of this user's alone, made when missing (its parent too, as
// a folder of this user's alone); false when it cannot be had or is not
// private.
bool privateFolder(const std::string& path, bool makeParent) {
    if (makeParent) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        (void)mkdir(path.substr(0, slash).c_str(), 0700);
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return isPrivateFolder(path);
}

// This user's folder of maps, in the user's cache folder (XDG_CACHE_HOME,
// else ~/.cache), where it outlives the process. Never in a temporary
// folder: the interpreter may read its maps, and a page must see nothing
// of the shared temporary folders but its own input.
std::string mapFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string folder;
    bool makeParent = false;
    if (cache != nullptr && cache[0] == '/') {
        folder = std::string(cache) + "/pdffilter";
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.cache/pdffilter";
        makeParent = true;
    }
    return !folder.empty() && privateFolder(folder, makeParent) ? folder : std::string();
}

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Writes text into a new file of folder and renames it to path.
bool replaceFile(const std::string& folder, const std::string& path, const std::string& text) {
    std::string name = folder + "/new-XXXXXX";
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(descriptor, text.data() + written, text.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    const bool closed = close(descriptor) == 0;
    if (written != text.size() || !closed || std::rename(name.c_str(), path.c_str()) != 0) {
        unlink(name.c_str());
        return false;
    }
    return true;
}

// The last map this process used: while its stamp holds, the map is not
// read again.
struct Remembered {
    std::mutex lock;
    std::string folders;
    std::string stamp;
    std::string path;
};

Remembered& remembered() {
    static Remembered state;
    return state;
}

} // namespace

std::string preparedFontMap(const std::string& fontsFolder, const std::string& interpreterFolder) {
    // Only the names the interpreter's own folder shows it to carry are left
    // out of the map, where its own fonts must keep their names: without
    // that folder the interpreter gets the fonts folder as before.
    std::error_code error;
    if (fontsFolder.empty() || interpreterFolder.empty() ||
        !fs::is_directory(interpreterFolder + "/Resource/Font", error)) {
        return {};
    }
    const std::string stamp = stampOf(fontsFolder, interpreterFolder);
    const std::string folders = fontsFolder + '\n' + interpreterFolder;
    Remembered& last = remembered();
    std::lock_guard<std::mutex> guard(last.lock);
    if (last.folders == folders && last.stamp == stamp && !last.path.empty() &&
        isPrivateFolder(last.path.substr(0, last.path.rfind('/')))) {
        return last.path;
    }
    const std::string folder = mapFolder();
    if (folder.empty()) {
        return {};
    }
    Hash name;
    name.add(folders);
    const std::string path = folder + "/fontmap-" + name.hex() + ".map";
    if (path.find(':') != std::string::npos) {
        return {}; // the interpreter reads ':' as the end of a map's name
    }
    if (firstLineOf(path) != stamp) {
        std::string entries;
        if (!fontMapEntries(fontsFolder, carriedFontNames(interpreterFolder), &entries) ||
            !replaceFile(folder, path, stamp + "\n" + entries)) {
            return {};
        }
    }
    last.folders = folders;
    last.stamp = stamp;
    last.path = path;
    return path;
}
