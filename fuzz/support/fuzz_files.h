// SPDX-License-Identifier: AGPL-3.0-or-later
// Files for the fuzz targets: a private folder of the process (mode 0700,
// made on first use, removed with its content when the process ends), the
// filter's temporary folder inside it, writing an input into a file and
// reading a file back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// The folder's path, without a trailing "/"; the process ends (abort) when
// it cannot be made, since no input could run.
const std::string& privateFolder();

// A folder below the private folder, made on first use.
std::string subfolder(const std::string& name);

// The subfolder "tmp", made the filter's temporary folder (the one its
// compressors and copies use) on first use; a target checks it is empty
// after each call.
const std::string& temporaryFolder();

// Replaces the file's content; false when it cannot be written completely.
bool writeBytes(const std::string& path, const uint8_t* data, size_t size);

// The file's bytes (empty when it cannot be read).
std::vector<uint8_t> readBytes(const std::string& path);

// The number of entries in a folder (0 when it cannot be read).
size_t entryCount(const std::string& folder);

} // namespace fuzzsupport
