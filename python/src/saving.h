// SPDX-License-Identifier: AGPL-3.0-or-later
// Images saved as PDF pages for Python: each source is an image file (every
// page of a TIFF) or a bitmap made from pixels, saved in order as the
// command saves its images (host/pdf_save.h). An update of an existing
// file (append, insert, replace) is put back as it was when any page
// fails (host/update_rollback.h).
#pragma once

#include "host/bitmap.h"
#include "host/pdf_save.h"

#include <string>
#include <variant>
#include <vector>

namespace pybinding {

struct SaveSource {
    std::variant<std::string, host::Bitmap*> image; // a file name, or pixels (not owned)
    std::string shownName;                          // for messages
};

// Throws host::Error naming the source that failed.
void saveSources(const std::string& target, const std::vector<SaveSource>& sources,
                 const host::SaveSettings& settings);

// host::deletePages, put back as it was when a deletion fails part way.
void deletePagesWhole(const std::string& path, const std::vector<int32_t>& pages,
                      const std::string& password);

} // namespace pybinding
