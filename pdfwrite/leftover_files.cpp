// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/leftover_files.h"

#include "pdfwrite/file_lock.h"
#include "platform/win_api.h"
#include <pdffilter/update_lock.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Finds private files abandoned in a folder and deletes them. A file has to pass the tests of
// name, type and age before its lock is tried, so files of other kinds are never opened. The lock
// decides last: a living writer holds it, and then the file stays.
constexpr size_t kPrivateDigits = 16;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Untouched for the grace: a writer between creating its file and locking
// it, or one of a release that did not lock, is not taken for gone.
bool untouchedForGrace(const std::filesystem::path& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    // A time that cannot be read counts as recent, and so does one in the future, where the
    // difference is negative; both keep the file.
    return !error && std::filesystem::file_time_type::clock::now() - written >
                         std::chrono::seconds(kPrivateFileGraceSeconds);
}

} // namespace

bool isPrivateFileName(const std::string& name) {
    const size_t prefix = std::strlen(PDFFILTER_PRIVATE_FILE_PREFIX);
    const size_t suffix = std::strlen(PDFFILTER_PRIVATE_FILE_SUFFIX);
    // The exact size is tested first, so the suffix comparison and the digit loop below stay
    // inside the name.
    if (name.size() != prefix + kPrivateDigits + suffix ||
        name.compare(0, prefix, PDFFILTER_PRIVATE_FILE_PREFIX) != 0 ||
        name.compare(prefix + kPrivateDigits, suffix, PDFFILTER_PRIVATE_FILE_SUFFIX) != 0) {
        return false;
    }
    for (size_t k = prefix; k < prefix + kPrivateDigits; ++k) {
        if (!isHexDigit(name[k])) {
            return false;
        }
    }
    return true;
}

void removeLeftoverPrivateFiles(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : fs::path(folder), error);
    // A folder that cannot be opened sets error and the loop never starts; a failed step ends it.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        std::error_code typeError;
        // symlink_status looks at the entry itself, so a link with a private file's name is passed
        // over and not followed.
        if (!isPrivateFileName(path.filename().string()) ||
            !fs::is_regular_file(entries->symlink_status(typeError)) || typeError ||
            !untouchedForGrace(path)) {
            continue;
        }
        // Declared inside the loop so that the lock lasts through the deletion and is released
        // before the next entry.
        FileLock lock;
        if (lock.open(path.c_str()) && lock.tryTake()) {
            (void)DeleteFileA(path.c_str());
        }
    }
}
