// SPDX-License-Identifier: AGPL-3.0-or-later
// A range of pages rendered in one interpreter instance. While a RangeLoad
// is set in the thread's RenderState, the display device delivers every page
// the program transmits (not only the first) into the request's bitmap, in
// order, and reports each finished page to the range's owner, which may
// replace the request's bitmap before the next page arrives.
#pragma once

#include "base/result.h"
#include <pdffilter/records.h>

#include <cstdint>

// (context, page, pageResult): the rows of page went to the row callback
// with pageResult (the RenderState's renderResult after the delivery).
// Gives 1 to go on; any other value ends the range with that value.
using RangePageFinished = int32_t (*)(void* context, int32_t page, int32_t pageResult);

// The lastPage of a range that runs to the program's end: every page the
// program shows from firstPage on.
inline constexpr int32_t kRangeToProgramEnd = INT32_MAX;

struct RangeLoad {
    int32_t firstPage; // the pages of this run, 1-based
    int32_t lastPage;  // or kRangeToProgramEnd
    int32_t nextPage;  // the page the next delivery is
    int32_t ended;     // 1 once the owner or a failure ended the range
    int32_t endResult; // the value that ended it
    RangePageFinished pageFinished;
    void* context; // passed to pageFinished
};

// Sets range up for the run of firstPage to lastPage.
void beginRange(RangeLoad* range, int32_t firstPage, int32_t lastPage,
                RangePageFinished pageFinished, void* context);

// True while the range has pages to deliver and has not ended.
[[nodiscard]] bool rangeAwaitsPage(const RangeLoad* range);

// Reports the page just delivered to the owner and moves on to the next.
void rangePageDelivered(RangeLoad* range, int32_t pageResult);

// True when the range runs to the program's end.
[[nodiscard]] bool rangeIsOpen(const RangeLoad* range);

// Ends the range with result unless it has ended already; a null range is
// left alone.
void endRange(RangeLoad* range, int32_t result);

// The load paths of fltLoad, run over range->firstPage .. range->lastPage
// in one instance: the request describes the first page (its fileInfo,
// fileOptions and bitmap) as for a single-page load, and for a PDF every
// page of the range has the first page's size and depth. Gives the load
// path's result; the range tells which pages were delivered.
[[nodiscard]] Result loadPdfRange(LoadRequest* request, RangeLoad* range);
[[nodiscard]] Result loadPostScriptRange(LoadRequest* request, RangeLoad* range);
