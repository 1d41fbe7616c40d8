// SPDX-License-Identifier: AGPL-3.0-or-later
// Pages handed from a worker process to the process that asked for them:
// the worker writes each finished page into a file of a private folder, the
// asking process reads it back and removes it.
#pragma once

#include "python/src/page_image.h"

#include <string>

namespace pybinding {

// In the worker: false when the file cannot be written whole.
[[nodiscard]] bool writePageFile(const std::string& name, const PageImage& image);

// In the asking process; removes the file it read. Throws host::Error
// (kResultReadFailed) for a page file that is not whole.
[[nodiscard]] PageImage takePageFile(const std::string& name);

} // namespace pybinding
