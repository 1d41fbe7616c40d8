// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/private_temporary_folder.h"

#include "host/file_descriptors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace cli {

// Points TMPDIR at a newly made folder for as long as the object lives. create saves the old value
// before replacing it, and the destructor puts it back, then deletes the folder with its contents.
bool PrivateTemporaryFolder::create(std::string* message) {
    const char* current = std::getenv("TMPDIR");
    // Kept apart from previous_ so that an unset TMPDIR is unset again, not left as an empty
    // string.
    hadPrevious_ = current != nullptr;
    previous_ = current != nullptr ? current : "";
    std::string base = host::temporaryFolder();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(base, error);
    if (!error) {
        base = absolute.string();
    }
    std::string pattern = base + "/pdffilter-render-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *message = "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    // Set before setenv, so the destructor removes the folder even if that call fails.
    path_ = name.data();
    if (setenv("TMPDIR", path_.c_str(), 1) != 0) {
        *message = std::string("cannot set TMPDIR: ") + std::strerror(errno);
        return false;
    }
    return true;
}

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    if (path_.empty()) {
        return;
    }
    if (hadPrevious_) {
        setenv("TMPDIR", previous_.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace cli
