// SPDX-License-Identifier: AGPL-3.0-or-later
// A worker's share of `pdffilter render`: its pages in runs, each run one
// fltLoadRange, and every finished page written out as an image.
#pragma once

#include "cli/render_options.h"
#include "host/document.h"
#include "host/render_plan.h"
#include "host/render_selected_pages.h"
#include "host/render_workers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What every worker of one command shares.
struct RenderJob {
    const RenderSettings* settings = nullptr;
    std::optional<host::Document> document; // the input the filter opens
    std::string displayName;                // the input as messages name it
    int32_t pageCount = 0;                  // of the document
    int32_t pageTotal = 0;                  // pages written by all workers (0: not known)
    // The document's comments do not count its pages: the one run goes to
    // the program's end and writes every page it shows from its first on.
    bool toProgramEnd = false;
};

// The output name of page.
[[nodiscard]] std::string outputNameOf(const RenderJob& job, int32_t page);

// The programs of a share's selected runs, one entry a run (null: the
// document's own program).
using RunPrograms = std::vector<std::shared_ptr<const host::SelectedPages>>;

// Renders and writes the share; gives an exit status. Runs in the worker's
// process, whose standard output it points at standard error with -v and
// at /dev/null otherwise (images for "-o -" keep a descriptor of their own):
// what the interpreter prints is a diagnostic. A failed rendering is reported with what the
// interpreter said (fltLastMessage).
[[nodiscard]] int renderShare(const RenderJob& job, const host::WorkerShare& share,
                              const RunPrograms& programs, const host::PageReporter& reporter);
