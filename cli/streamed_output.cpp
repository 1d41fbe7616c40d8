// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/streamed_output.h"

#include "host/file_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace cli {

namespace {

// Size of one read, 65536 bytes; a larger file passes through the same block in several rounds.
constexpr size_t kCopyBlock = 1 << 16;

// Copies every byte of from into to; errno tells why when it fails.
bool copyFile(int from, int to) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const ssize_t got = read(from, block.data(), block.size());
        // A signal can interrupt read before it has taken a byte; nothing is lost then, so the
        // read is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!host::writeAll(to, block.data(), static_cast<size_t>(got))) {
            return false;
        }
    }
}

} // namespace

// folder_ stays empty until create has made the folder, so an object that never got that far
// deletes nothing. The error_code form keeps a failed removal from throwing out of the destructor.
StreamedOutput::~StreamedOutput() {
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
}

bool StreamedOutput::isNeededFor(const char* output) {
    if (std::strcmp(output, "-") == 0) {
        return true;
    }
    std::error_code error;
    const auto status = std::filesystem::status(output, error);
    // A name that does not exist gives false.
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

bool StreamedOutput::create(std::string* message) {
    std::string pattern = host::temporaryFolder() + "/pdffilter-save-XXXXXX";
    // mkdtemp overwrites the six X in place, so pattern holds the real name afterwards; folder_
    // takes it only on success.
    if (mkdtemp(pattern.data()) == nullptr) {
        *message = "cannot make a temporary folder for the file: " + std::string(strerror(errno));
        return false;
    }
    folder_ = pattern;
    file_ = folder_ + "/out.pdf";
    return true;
}

bool StreamedOutput::deliver(const char* output, std::string* message) const {
    const bool toStandardOutput = std::strcmp(output, "-") == 0;
    const int from = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        *message = "cannot read the saved file back: " + std::string(strerror(errno));
        return false;
    }
    // Without O_CREAT, a target that has disappeared meanwhile is an error instead of becoming a
    // new ordinary file.
    const int to = toStandardOutput ? STDOUT_FILENO : open(output, O_WRONLY | O_CLOEXEC);
    bool copied = to >= 0 && copyFile(from, to);
    // Kept before the close calls below, which may change errno.
    const int copyError = errno;
    // Standard output is not opened here, so it is not closed here either.
    if (to >= 0 && !toStandardOutput && close(to) != 0) {
        copied = false;
    }
    close(from);
    if (!copied) {
        *message = std::string(to < 0 ? "cannot open it for writing: " : "cannot write to it: ") +
                   strerror(copyError);
    }
    return copied;
}

} // namespace cli
