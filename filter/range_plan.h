// SPDX-License-Identifier: AGPL-3.0-or-later
// The plan of a range load: what fltInfo gives for every page of the range,
// and the runs of consecutive pages that one interpreter instance can render
// with exactly the pixels of single-page loads (for a PDF, pages of one
// device size and depth; for a PostScript program, pages of one size and
// place, each run interpreting the program from its start).
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>
#include <vector>

struct RangeRun {
    int32_t firstPage;
    int32_t lastPage; // kRangeToProgramEnd (render/range_load.h) for an open end
};

struct RangePlan {
    int32_t firstPage = 0;
    std::vector<FileInfo> pages; // the description of firstPage + i, as far as known
    FileInfo later{};            // a page of an open range beyond them
    std::vector<RangeRun> runs;  // in page order, covering the range

    // The description of page (within the range).
    [[nodiscard]] FileInfo page(int32_t number) const;
};

// Describes pages firstPage .. lastPage (kRangeToProgramEnd: every page the
// program shows, PostScript only) of the load's file as fltInfo does with
// the load's options (the first from the request's own fileInfo, which the
// host had from fltInfo) and splits them into runs. Gives 1, or the failure
// of the first page that cannot be described or measured.
[[nodiscard]] Result planRange(const LoadRequest* load, int32_t firstPage, int32_t lastPage,
                               RangePlan* plan);

// Copies the fields fltInfo writes from description into info.
void copyPageDescription(const FileInfo& description, FileInfo* info);
