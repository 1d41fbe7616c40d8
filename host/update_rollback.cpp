// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/update_rollback.h"

#include "base/own_file_format.h"
#include "host/file_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// The header block: bytes 0 to 39, the line end after the length stamp
// included.
constexpr size_t kHeaderBlockBytes = kLengthStampOffset + 5;

} // namespace

// The constructor arms the guard only after both the length and the header bytes are read, so a
// partial snapshot is never written back. restore and commit each disarm it, which makes the
// destructor's own restore do nothing after either.
UpdateRollback::UpdateRollback(std::string path) : path_(std::move(path)) {
    const Descriptor file(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    // A file shorter than the block keeps just its own bytes: 10 bytes give a 10-byte header_, so
    // writing it back cannot lengthen the file.
    header_.resize(std::min<size_t>(kHeaderBlockBytes, static_cast<size_t>(status.st_size)));
    if (pread(file.get(), header_.data(), header_.size(), 0) !=
        static_cast<ssize_t>(header_.size())) {
        return;
    }
    length_ = status.st_size;
    armed_ = true;
}

UpdateRollback::~UpdateRollback() {
    std::string ignored;
    (void)restore(&ignored);
}

bool UpdateRollback::restore(std::string* message) {
    if (!armed_) {
        return true;
    }
    // Cleared before the attempt, so a failed restore is not repeated by the destructor.
    armed_ = false;
    const Descriptor file(open(path_.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0 || ftruncate(file.get(), length_) != 0 ||
        pwrite(file.get(), header_.data(), header_.size(), 0) !=
            static_cast<ssize_t>(header_.size()) ||
        fsync(file.get()) != 0) {
        *message = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace host
