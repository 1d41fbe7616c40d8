// SPDX-License-Identifier: AGPL-3.0-or-later
// The versions of the libraries the command works with, for --version.
#pragma once

#include <string>

namespace cli {

// Lines of "name version" for Ghostscript (the library loaded now, by its
// gsapi_revision), Poppler (the version the reader library was built
// against), libtiff (the library loaded now) and libjpeg (the headers
// built against).
[[nodiscard]] std::string libraryVersions();

} // namespace cli
