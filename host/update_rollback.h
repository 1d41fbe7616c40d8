// SPDX-License-Identifier: AGPL-3.0-or-later
// A file put back as it was when an update of several pages fails part
// way. An update appends its section and then rewrites the header block
// (base/own_file_format.h), so the file before the update is its first
// length bytes with the header block it had: both are kept when the guard
// is made, and restored unless the update is committed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class UpdateRollback {
  public:
    // Keeps the length and the header block of path; a file that cannot be
    // read is not guarded (there is nothing to put back).
    explicit UpdateRollback(std::string path);
    ~UpdateRollback();
    UpdateRollback(const UpdateRollback&) = delete;
    UpdateRollback& operator=(const UpdateRollback&) = delete;

    // The update succeeded: the file stays as it is now.
    void commit() noexcept { armed_ = false; }
    // Puts the file back now; false when it could not be (the system's
    // words in message). Does nothing once committed.
    [[nodiscard]] bool restore(std::string* message);

  private:
    std::string path_;
    int64_t length_ = -1;
    std::vector<char> header_;
    bool armed_ = false;
};

} // namespace host
