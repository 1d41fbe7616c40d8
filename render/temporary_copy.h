// SPDX-License-Identifier: AGPL-3.0-or-later
// A file name that outside readers (the interpreter, the PDF library) can
// open. A name with a path element is used as it stands; a bare name is
// input that only the kernel can read, so its content is copied through
// the kernel file services into a new temporary file (prefix "tmp",
// readable only by its owner) whose name is handed back. The caller deletes
// the copy; TemporaryInput does that on every way out.
#pragma once

#include "base/result.h"
#include "platform/win_api.h"

#include <cstddef>
#include <cstdint>

// 1 when none of the first length characters of name is "/", ":" or "\\",
// else 0.
[[nodiscard]] int32_t isBareFileName(const char* name, size_t length);

inline constexpr Result kPreparedCopy{1};    // a temporary copy was made
inline constexpr Result kPreparedAsGiven{2}; // the name is used unchanged

// Fills nameOut (kMaxPath bytes) with a name readers can open. fileHandle
// is a kernel handle open on the file, used and left open (for a bare name
// it ends up at the end of the content), or kKernelNoHandle to have the
// file opened (read only) and closed here. Gives
//   1   a copy was made: nameOut is its full path and *created is 1;
//   2   nameOut is the name itself;
//   0   the temporary file could not be made or written completely;
//   -1  no memory for the copy buffer;
//   -7  the file's length cannot be had, or the kernel read gave fewer
//       bytes than that length;
//   -10 the kernel did not open the file;
//   -13 a missing argument, or a name too long for kMaxPath bytes.
// *created is 0 in every case but the first; a failed call leaves no
// temporary file and no open handle behind.
[[nodiscard]] Result prepareInputFile(const char* fileName, int32_t fileHandle, char* nameOut,
                                      int32_t* created);

// prepareInputFile with the copy's deletion tied to the object's life.
class TemporaryInput {
  public:
    TemporaryInput() = default;
    ~TemporaryInput() { discard(); }
    TemporaryInput(const TemporaryInput&) = delete;
    TemporaryInput& operator=(const TemporaryInput&) = delete;

    [[nodiscard]] Result prepare(const char* fileName, int32_t fileHandle) {
        discard();
        return prepareInputFile(fileName, fileHandle, name_, &created_);
    }
    // The name to open (valid after a result of 1 or 2).
    [[nodiscard]] const char* name() const { return name_; }
    [[nodiscard]] bool isCopy() const { return created_ != 0; }
    // Deletes the copy now (when one was made).
    void discard() {
        if (created_ != 0) {
            DeleteFileA(name_);
            created_ = 0;
        }
        name_[0] = '\0';
    }

  private:
    char name_[kMaxPath] = {};
    int32_t created_ = 0;
};
