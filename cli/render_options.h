// The options of `pdffilter render`, read with getopt_long: long options
// take "--opt value" or "--opt=value", "--" ends the options, numbers are
// strict decimal.
#pragma once

#include "cli/output_names.h"
#include "cli/page_spans.h"
#include "kernel/images/image_output.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kDefaultRenderDpi = 150;
inline constexpr double kDefaultPageTimeoutSeconds = 60;

struct RenderSettings {
    std::string input;  // a file name, or "-" for standard input
    std::string output; // a name, a template, or "-" for standard output
    OutputNames names;
    std::vector<PageSpan> pages; // empty: every page
    int32_t firstPage = 1;
    int32_t lastPage = kToTheEnd;
    int32_t xDpi = kDefaultRenderDpi;
    int32_t yDpi = kDefaultRenderDpi;
    int32_t scaleToX = 0; // pixels, 0: no scaling; -1 from the other side's aspect
    int32_t scaleToY = 0;
    bool scaleToBox = false; // --scale-to: both sides within scaleToX pixels
    int32_t bits = 0;        // 0: the filter's choice (24; 1 for black and white)
    ImageWriteOptions image;
    bool antialias = true;
    int32_t workers = 0; // 0: one per processor
    std::string password;
    double pageTimeoutSeconds = kDefaultPageTimeoutSeconds;
    bool quiet = false;
    bool verbose = false;
};

enum class ParseOutcome { Run, Help, Usage };

// Reads the arguments after "render". Usage: message says why.
[[nodiscard]] ParseOutcome parseRenderArguments(int argc, char** argv, RenderSettings* settings,
                                                std::string* message);

extern const char* const kRenderHelp;
