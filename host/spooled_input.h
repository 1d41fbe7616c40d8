// SPDX-License-Identifier: AGPL-3.0-or-later
// Input that is not a file on disk (standard input, bytes in memory) as a
// file that readers can open by name and seek in. The bytes are copied
// into a private temporary file (mkstemp: mode 0600 in TMPDIR, else /tmp)
// whose name is removed at once, so that no way out of the program, a kill
// included, leaves it behind; readers open it through /dev/fd/N, the
// descriptor staying open (and inherited by child processes) while the
// object lives.
#pragma once

#include <cstddef>
#include <string>

namespace host {

class SpooledInput {
  public:
    SpooledInput() = default;
    ~SpooledInput();
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;

    // Copies all of standard input (reading it to its end). False with a
    // message (errno's words) when the file cannot be made or written, or
    // input cannot be read.
    [[nodiscard]] bool spool(std::string* message);
    // Copies size bytes at data; false with a message as spool gives it.
    [[nodiscard]] bool spoolBytes(const void* data, size_t size, std::string* message);

    // The name readers open (valid after spooling succeeded).
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    [[nodiscard]] bool makeFile(const char* what, std::string* message);
    int descriptor_ = -1;
    std::string name_;
};

} // namespace host
