// SPDX-License-Identifier: AGPL-3.0-or-later
// What the temporary files and copies of hosts share: where temporary
// files go, and writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// TMPDIR when it is set and not empty, else /tmp.
[[nodiscard]] std::string temporaryFolder();

// Writes count bytes to descriptor, as many calls as it takes (a signal
// that interrupts one is no failure). False when a write fails; errno
// then says why.
[[nodiscard]] bool writeAll(int descriptor, const char* bytes, size_t count);

} // namespace host
