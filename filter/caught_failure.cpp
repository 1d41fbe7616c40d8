// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/caught_failure.h"

#include <cstring>

namespace {

// Plain bytes, zero at the start: nothing to construct or destroy per
// thread, so the note costs a thread nothing until an entry point fails.
struct CaughtFailure {
    int32_t length;
    char words[kCaughtFailureBytes];
};

thread_local CaughtFailure caught{};

} // namespace

void keepCaughtFailure(const char* words) noexcept {
    if (words == nullptr) {
        caught.length = 0;
        return;
    }
    const size_t length = strnlen(words, kCaughtFailureBytes - 1);
    std::memcpy(caught.words, words, length);
    caught.words[length] = '\0';
    caught.length = static_cast<int32_t>(length);
}

void clearCaughtFailure() noexcept {
    caught.length = 0;
}

int32_t lastCaughtFailure(char* buffer, int32_t size) noexcept {
    if (buffer == nullptr || size < 1) {
        return -1;
    }
    const int32_t length = caught.length < size - 1 ? caught.length : size - 1;
    std::memcpy(buffer, caught.words, static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}
