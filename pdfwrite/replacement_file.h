// A new file written under a private name beside its target and renamed
// over the target only once it is complete, so that a failed or interrupted
// save never leaves the target damaged or half written: readers see the
// old file (or none) until the new one is whole.
#pragma once

#include "filter/abi/kernel_file.h"
#include "filter/abi/result.h"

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
    // writing, or closed when none can be created.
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
    std::string name_; // empty: no private file
};
