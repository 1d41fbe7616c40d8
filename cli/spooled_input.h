// Standard input as a file that readers can open by name and seek in. The
// bytes are copied into a private temporary file (mkstemp: mode 0600 in
// TMPDIR, else /tmp) whose name is removed at once, so that no way out of
// the command, a kill included, leaves it behind; readers open it through
// /dev/fd/N, the descriptor staying open (and inherited by the rendering
// processes) while the object lives.
#pragma once

#include <string>

class SpooledInput {
  public:
    SpooledInput() = default;
    ~SpooledInput();
    SpooledInput(const SpooledInput&) = delete;
    SpooledInput& operator=(const SpooledInput&) = delete;

    // Copies all of standard input. False with a message (errno's words)
    // when the file cannot be made or written, or input cannot be read.
    [[nodiscard]] bool spool(std::string* message);

    // The name readers open (valid after spool succeeded).
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    int descriptor_ = -1;
    std::string name_;
};
