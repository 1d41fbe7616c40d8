/*
 * Copies standard input block by block into a temporary file, so that data from a pipe can be
 * opened by name. spool must succeed before name_ is of use; the destructor closes the descriptor,
 * which ends this object's hold on the unlinked file.
 */
#include "cli/spooled_input.h"

#include "cli/file_descriptors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

SpooledInput::~SpooledInput() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool SpooledInput::spool(std::string* message) {
    std::string pattern = cli::temporaryFolder() + "/pdffilter-input-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    descriptor_ = mkstemp(path.data()); // created with mode 0600
    if (descriptor_ < 0) {
        *message =
            std::string("cannot make a temporary file for standard input: ") + std::strerror(errno);
        return false;
    }
    unlink(path.data());
    std::vector<char> piece(1 << 16);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, piece.data(), piece.size());
        // A signal that interrupts read before data arrives is no failure, so the read is tried
        // again.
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
        if (!cli::writeAll(descriptor_, piece.data(), static_cast<size_t>(n))) {
            *message = std::string("cannot spool standard input: ") + std::strerror(errno);
            return false;
        }
    }
    name_ = "/dev/fd/" + std::to_string(descriptor_);
    return true;
}
