// SPDX-License-Identifier: AGPL-3.0-or-later
#include "fuzz/support/fuzz_files.h"

#include "platform/win_api.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzzsupport {

namespace {

// Gives the fuzz targets one scratch directory per process, with small helpers to write, read and
// count files. A static object makes the directory with mkdtemp when a path is first asked for,
// and its destructor removes the tree at normal exit. Subfolders hang below it, among them the
// temporary folder that is handed to the platform layer. Failing to make a folder aborts, while
// the file helpers report trouble through their results.
class PrivateFolder {
  public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/pdffilter-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name
        // only after this call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("fuzz: private folder");
            std::abort();
        }
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

const std::string& privateFolder() {
    static const PrivateFolder folder;
    return folder.path();
}

std::string subfolder(const std::string& name) {
    const std::string path = privateFolder() + "/" + name;
    // A folder that already exists is fine: asking twice for one name gives the same path.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        std::perror("fuzz: subfolder");
        std::abort();
    }
    return path;
}

const std::string& temporaryFolder() {
    static const std::string folder = [] {
        const std::string path = subfolder("tmp");
        platformSetTempFolder(path.c_str());
        return path;
    }();
    return folder;
}

bool writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write; it also flushes
    // buffered bytes, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    return bytes;
}

size_t entryCount(const std::string& folder) {
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

} // namespace fuzzsupport
