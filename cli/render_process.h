// The process that `pdffilter render` does its loading in. The interpreter
// cannot be interrupted inside a call and a PostScript program may never
// end, so the load runs in a child process that is ended after the time
// allowed.
#pragma once

#include <functional>

// Runs job in a child process (its heap prepared for page rasters, see
// page_heap.h), waits for it at most timeoutSeconds and gives its exit
// status. Reports on stderr and gives a failure status when the child
// cannot be started, ends abnormally or is stopped for taking too long
// (output is then removed: a partly written file is no result).
int runRenderProcess(const std::function<int()>& job, double timeoutSeconds, const char* input,
                     const char* output);
