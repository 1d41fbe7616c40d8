// SPDX-License-Identifier: AGPL-3.0-or-later
// A new PDF for standard output ("-o -"), a device such as /dev/null or a
// pipe. The filter writes a new file beside its target and renames it into
// place, which takes an ordinary file: the save goes to a file in a private
// temporary folder, whose bytes are then copied to the real target. The
// folder and the file go when the command ends, whichever way it ends
// short of a signal.
#pragma once

#include <string>

namespace cli {

class StreamedOutput {
  public:
    StreamedOutput() = default;
    StreamedOutput(const StreamedOutput&) = delete;
    StreamedOutput& operator=(const StreamedOutput&) = delete;
    ~StreamedOutput();

    // Whether output needs this: "-", or a name (links followed) that
    // exists and is neither an ordinary file nor a folder.
    [[nodiscard]] static bool isNeededFor(const char* output);

    // Makes the private folder in TMPDIR (or /tmp). False, with a message,
    // when it cannot be made.
    [[nodiscard]] bool create(std::string* message);
    // The ordinary file the save writes.
    [[nodiscard]] const char* path() const { return file_.c_str(); }
    // Copies the saved file to standard output (output "-") or into
    // output. False, with a message, when that fails.
    [[nodiscard]] bool deliver(const char* output, std::string* message) const;

  private:
    std::string folder_;
    std::string file_;
};

} // namespace cli
