// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/spooled_input.h"

#include "host/file_descriptors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {

// Both ways of spooling start with makeFile, which swaps in a new empty file, then write the
// bytes, and set the name only once all are written. A failure therefore leaves the name empty,
// though a descriptor may stay open until the next spooling or the destructor closes it. Spooling
// again closes the old descriptor, so readers must be done with the earlier name by then.
SpooledInput::~SpooledInput() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool SpooledInput::makeFile(const char* what, std::string* message) {
    if (descriptor_ >= 0) {
        close(descriptor_); // spooled again: the earlier copy goes
        descriptor_ = -1;
        name_.clear();
    }
    std::string pattern = temporaryFolder() + "/pdffilter-input-XXXXXX";
    // mkstemp overwrites the six X's in place, so it needs a writable copy that ends in a null
    // byte.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    descriptor_ = mkstemp(path.data()); // created with mode 0600
    if (descriptor_ < 0) {
        *message =
            std::string("cannot make a temporary file for ") + what + ": " + std::strerror(errno);
        return false;
    }
    unlink(path.data());
    return true;
}

bool SpooledInput::spool(std::string* message) {
    if (!makeFile("standard input", message)) {
        return false;
    }
    std::vector<char> piece(1 << 16);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *message = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        if (!writeAll(descriptor_, piece.data(), static_cast<size_t>(n))) {
            *message = std::string("cannot spool standard input: ") + std::strerror(errno);
            return false;
        }
    }
    // Descriptor 5 gives "/dev/fd/5". On Linux, opening that name starts at offset 0, although the
    // writes left this descriptor at the end of the data.
    name_ = "/dev/fd/" + std::to_string(descriptor_);
    return true;
}

bool SpooledInput::spoolBytes(const void* data, size_t size, std::string* message) {
    if (!makeFile("the document", message)) {
        return false;
    }
    if (!writeAll(descriptor_, static_cast<const char*>(data), size)) {
        *message = std::string("cannot spool the document: ") + std::strerror(errno);
        return false;
    }
    name_ = "/dev/fd/" + std::to_string(descriptor_);
    return true;
}

} // namespace host
