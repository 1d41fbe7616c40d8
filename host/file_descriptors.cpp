// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/file_descriptors.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {

// Picks the folder for temporary files and moves whole buffers through descriptors. The transfer
// loops advance by what each call managed and repeat a call that a signal interrupted.
std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

Descriptor::~Descriptor() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool Descriptor::closeChecked() {
    const int descriptor = descriptor_;
    // Cleared before close, so the destructor cannot close the same number again after it may have
    // been given to another file.
    descriptor_ = -1;
    return close(descriptor) == 0;
}

bool writeAll(int descriptor, const void* bytes, size_t count) {
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(descriptor, at, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool readAll(int descriptor, void* bytes, size_t count) {
    auto* at = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t got = read(descriptor, at, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before count bytes came; errno is not set then, unlike after a
        // failed read.
        if (got <= 0) {
            return false;
        }
        at += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace host
