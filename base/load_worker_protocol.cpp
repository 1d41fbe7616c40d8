// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/load_worker_protocol.h"

#include <sys/socket.h>

#include <cerrno>

namespace loadworker {

namespace {

// Puts one frame on a stream socket: sendFrame builds the header and passes it, then each
// non-empty payload part, through sendAll, which loops until the socket has taken every byte. The
// first failure ends the frame, possibly partway.
bool sendAll(int descriptor, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t sent = send(descriptor, bytes, size, MSG_NOSIGNAL);
        // A signal before any byte was taken is no failure; the same bytes are offered again.
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

bool sendFrame(int descriptor, Frame kind, const void* first, size_t firstSize, const void* second,
               size_t secondSize) {
    const FrameHeader header{kind, static_cast<uint32_t>(firstSize + secondSize)};
    return sendAll(descriptor, &header, sizeof header) &&
           (firstSize == 0 || sendAll(descriptor, first, firstSize)) &&
           (secondSize == 0 || sendAll(descriptor, second, secondSize));
}

} // namespace loadworker
