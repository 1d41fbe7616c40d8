// A new file written under a private name beside its target and renamed
// over the target only once it is complete, so that a failed or interrupted
// save never leaves the target damaged or half written: readers see the
// old file (or none) until the new one is whole.
//
// A target that is a symbolic link stays a link: the file it leads to is
// the one replaced. A target that is no ordinary file (a device such as
// /dev/null, a named pipe) is refused: replacing it would remove the device
// or pipe itself, and a new file is read back while it is written, which a
// device or pipe cannot give.
#pragma once

#include "base/kernel_file.h"
#include "base/result.h"

#include <string>

class ReplacementFile {
  public:
    ReplacementFile() = default;
    // Removes the private file unless it was put in place.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates a new private file in the target's folder (a name nobody else
    // holds; the mode a new file gets) and gives it open for reading and
    // writing, or closed when none can be created or the target is no
    // ordinary file.
    [[nodiscard]] KernelFile create(const char* targetName);

    // Flushes and closes file (the private file) and renames it over the
    // target. 1; kResultWriteFailed when the flush fails;
    // kResultCannotCreate when the target may not be replaced (a read-only
    // file, a folder). On failure the private file is removed and the
    // target stays as it was.
    [[nodiscard]] Result putInPlace(KernelFile& file);

  private:
    void discard();

    std::string target_;
    std::string name_;     // empty: no private file
    bool inPlace_ = false; // the target itself is written
};
