// SPDX-License-Identifier: AGPL-3.0-or-later
// A new file written under a private name beside its target and renamed
// over the target only once it is complete, so that a failed or interrupted
// save never leaves the target damaged or half written: readers see the
// old file (or none) until the new one is whole. The writer holds the
// private file's update lock while it writes; private files that killed
// writers left in the folder are removed first (pdfwrite/leftover_files.h).
// The new file keeps the target's mode, and its owner and group where the
// process may set them.
//
// Two targets are written in place instead, as editors do: a file with
// other names (hard links), which a rename would split from them, and a
// writable file in a folder the process may not write, where no private
// file can be made. The target's bytes are first copied into a temporary
// file (in the platform's temporary folder); a save that fails puts them
// back, and a save whose copy cannot be made fails before the target is
// touched.
//
// A target that is a symbolic link stays a link: the file it leads to is
// the one replaced. A target that is no ordinary file (a device such as
// /dev/null, a named pipe) is refused: replacing it would remove the device
// or pipe itself, and a new file is read back while it is written, which a
// device or pipe cannot give.
#pragma once

#include "base/kernel_file.h"
#include "base/result.h"
#include "pdfwrite/file_lock.h"

#include <string>

class ReplacementFile {
  public:
    ReplacementFile() = default;
    // Removes the private file unless it was put in place; a target written
    // in place gets its old bytes back unless the new ones were put in place.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Gives the file to write the new file into, open for reading and
    // writing and empty: a new private file in the target's folder (a name
    // nobody else holds), or the target itself (see above). Closed when
    // none can be had or the target is no ordinary file.
    [[nodiscard]] KernelFile create(const char* targetName);

    // Flushes and closes file (the one create gave) and puts it in place:
    // renames the private file over the target, or keeps the target written
    // in place. 1; kResultWriteFailed when the flush fails;
    // kResultCannotCreate when the target may not be replaced (a read-only
    // file, a folder). On failure the private file is removed, or the
    // target's old bytes put back, and the target stays as it was.
    [[nodiscard]] Result putInPlace(KernelFile& file);

  private:
    [[nodiscard]] KernelFile createPrivateFile();
    [[nodiscard]] KernelFile openInPlace();
    void discard();

    std::string target_;
    std::string name_;     // empty: no private file
    bool inPlace_ = false; // the target itself is written
    std::string backup_;   // in place: the target's old bytes; empty: none
    FileLock lock_;        // held on the private file while it is written
};
