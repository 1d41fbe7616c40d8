// SPDX-License-Identifier: AGPL-3.0-or-later
// The DSC comments of a PostScript or EPS file, parsed as file
// information parses them (the first 5120 bytes) or from the whole file.
#pragma once

#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"

#include <memory>
#include <string>

namespace host {

class DscComments {
  public:
    explicit DscComments(DscDocument* parsed) : parsed_(parsed, dscDestroy) {}
    [[nodiscard]] const DscDocument& document() const { return *parsed_; }

  private:
    std::unique_ptr<DscDocument, void (*)(DscDocument*)> parsed_;
};

// Throws Error: kResultCannotOpen from kernelFileOpen, or the scanner's
// result from dscScan.
[[nodiscard]] DscComments readDscComments(const std::string& path, bool wholeFile = false);

} // namespace host
