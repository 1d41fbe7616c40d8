// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/file_facts.h"

#include "base/result.h"
#include "cli/commands.h"

namespace cli {

// Maps a FileInfo format code to the name that info prints, in text and JSON; other codes give
// "unknown".
const char* formatName(int32_t format) {
    switch (format) {
    case kFormatPdf:
        return "PDF";
    case kFormatPostScript:
        return "PostScript";
    case kFormatEps:
        return "EPS";
    default:
        return "unknown";
    }
}

} // namespace cli
