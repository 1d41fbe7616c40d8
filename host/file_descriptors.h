// SPDX-License-Identifier: AGPL-3.0-or-later
// What the temporary files and copies of hosts share: where temporary
// files go, a descriptor that closes itself, and reading or writing a
// whole buffer through a descriptor.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// TMPDIR when it is set and not empty, else /tmp.
[[nodiscard]] std::string temporaryFolder();

// An open descriptor, closed when it goes; a negative one holds none.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] bool isOpen() const { return descriptor_ >= 0; }
    // Closes it now. False when close fails: what was written may not
    // have reached the file.
    [[nodiscard]] bool closeChecked();

  private:
    int descriptor_;
};

// Writes count bytes to descriptor, as many calls as it takes (a signal
// that interrupts one is no failure). False when a write fails; errno
// then says why.
[[nodiscard]] bool writeAll(int descriptor, const void* bytes, size_t count);

// Reads count bytes from descriptor, as many calls as it takes. False when
// a read fails or the file ends first.
[[nodiscard]] bool readAll(int descriptor, void* bytes, size_t count);

} // namespace host
