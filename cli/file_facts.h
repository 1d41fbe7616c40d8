// SPDX-License-Identifier: AGPL-3.0-or-later
// What the command learns about a document from bytes it reads itself
// (whether the filter wrote the file, whether the PDF is encrypted), and
// what info asks fltInfo for (through host/document.h).
#pragma once

#include "cli/options.h"
#include "host/file_facts.h"
#include <pdffilter/records.h>

#include <cstdint>
#include <string>

namespace cli {

struct InfoQuery {
    int32_t xResolution = kDefaultResolution;
    int32_t yResolution = kDefaultResolution;
    int32_t bitsPerPixel = 0; // 0: the filter chooses
    int32_t page = 1;
    std::string password; // at most 63 bytes
};

using host::hasEncryptEntry;
using host::hasPdfSignature;
using host::isOwnFileOnDisk;

// The format code's name: "PDF", "PostScript", "EPS".
[[nodiscard]] const char* formatName(int32_t format);

} // namespace cli
