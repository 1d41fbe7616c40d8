// SPDX-License-Identifier: AGPL-3.0-or-later
// A temporary file in the platform's temporary folder, created empty by
// GetTempFileNameA with a three-letter prefix and deleted when the guard
// goes away, on every way out of a compressor.
#pragma once

#include "base/result.h"

#include <cstdint>

class TemporaryFile {
  public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Gives 1, or kResultCannotCreate.
    [[nodiscard]] Result create(const char* prefix);
    [[nodiscard]] const char* name() const { return name_; }

  private:
    char name_[260] = {};
    bool created_ = false;
};
