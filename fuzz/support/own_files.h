// SPDX-License-Identifier: AGPL-3.0-or-later
// What the update fuzz targets ask of a file this filter wrote.
#pragma once

#include <cstdint>
#include <string>

namespace fuzzsupport {

// The page count the own-file readers find in the file, or 0.
int32_t ownFilePageCount(const std::string& path);

} // namespace fuzzsupport
