// SPDX-License-Identifier: AGPL-3.0-or-later
// The settings of `pdffilter render`, read from its options by the
// command's shared parser (cli/options.h) and checked together.
#pragma once

#include "cli/options.h"
#include "cli/output_names.h"
#include "cli/page_list.h"
#include "kernel/images/image_output.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr double kDefaultPageTimeoutSeconds = 60;

struct RenderSettings {
    std::string input;  // a file name, or "-" for standard input
    std::string output; // a name, a template, or "-" for standard output
    OutputNames names;
    std::vector<cli::PageSpan> pages; // empty: every page
    int32_t firstPage = 1;
    int32_t lastPage = cli::kToTheEnd;
    int32_t xDpi = cli::kDefaultResolution;
    int32_t yDpi = cli::kDefaultResolution;
    int32_t scaleToX = 0; // pixels, 0: no scaling; -1 from the other side's aspect
    int32_t scaleToY = 0;
    bool scaleToBox = false; // --scale-to: both sides within scaleToX pixels
    int32_t bits = 0;        // 0: the filter's choice (24; 1 for black and white)
    ImageWriteOptions image;
    bool antialias = true;
    bool cieColor = true; // the interpreter is asked for CIE-based colour
    bool fontPath = true; // the interpreter scans the system fonts folder at each start
    int32_t workers = 0;  // 0: one per processor
    std::string password;
    double pageTimeoutSeconds = kDefaultPageTimeoutSeconds;
};

// Reads the arguments after "render" into settings. A usage error has been
// reported on stderr and help shown on stdout when the outcome is not Run.
[[nodiscard]] cli::ParseOutcome parseRenderArguments(int argc, char** argv,
                                                     RenderSettings& settings);
