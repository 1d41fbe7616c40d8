// SPDX-License-Identifier: AGPL-3.0-or-later
// A temporary folder of the command's own for its rendering processes.
// The filter's copies of an input and the interpreter's scratch files go
// into the temporary folder that TMPDIR names; rendering processes are
// killed at their timeout, with no chance to remove what they made. The
// command therefore points TMPDIR at a folder of its own (0700) before it
// starts them, and removes that folder with everything in it when the
// command ends, whichever way.
#pragma once

#include <string>

namespace cli {

class PrivateTemporaryFolder {
  public:
    PrivateTemporaryFolder() = default;
    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;
    ~PrivateTemporaryFolder();

    // Makes the folder in the temporary folder of TMPDIR (or /tmp) and sets
    // TMPDIR to it. Call while the command has only one thread. False, with
    // a message, when the folder cannot be made.
    [[nodiscard]] bool create(std::string* message);

  private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace cli
