// SPDX-License-Identifier: AGPL-3.0-or-later
// fltLoadRange: an extension beside the four entry points that renders a
// range of pages in one interpreter instance. Each page reaches the kernel
// bitmap through the row callback exactly as fltLoad delivers it, with the
// same pixels; after each page the host's page callback takes the finished
// page and hands over the bitmap for the next one.
//
// A PDF range runs in as few instances as the page sizes allow: consecutive
// pages of one pixel size share an instance. A PostScript or EPS range is
// one run of the program, which paints each earlier page once rather than
// once for every later page as single-page loads do, and which ends as soon
// as the last page of the range has been delivered.
#ifndef PDFFILTER_LOAD_RANGE_H
#define PDFFILTER_LOAD_RANGE_H

#include <pdffilter/records.h>

#include <stdint.h>

typedef struct LoadRangeRequest LoadRangeRequest;

// The lastPage of a range that runs to the end of a PostScript program.
#define PDFFILTER_RANGE_TO_PROGRAM_END (-1)

PDFFILTER_EXTERN_C_BEGIN
// (range, page, pageResult, nextBitmap). Called once per page of the range,
// in page order, after the rows of page went through the row callback into
// range->load->bitmap; pageResult is what fltLoad would have given for that
// page. When another page follows, range->load->fileInfo already describes
// it (pageNumber, width, height, imageSize, as fltInfo fills them) and the
// host stores in *nextBitmap the bitmap that receives it (the filter presets
// the current one, which may be kept when the size is unchanged). Gives 1 to
// go on; any other value ends the range, and fltLoadRange gives that value.
typedef int32_t (*RangePageCallback)(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                                     KernelBitmap** nextBitmap);
PDFFILTER_EXTERN_C_END

struct LoadRangeRequest {
    uint32_t size;     // sizeof(LoadRangeRequest) of the host's build
    LoadRequest* load; // as for fltLoad: fileName, fileInfo of firstPage (from fltInfo),
                       // fileOptions, options, services; bitmap sized for firstPage
    int32_t firstPage; // 1-based
    int32_t lastPage;  // at least firstPage; for a PDF at most fileInfo->totalPages;
                       // for PostScript and EPS any page the program may show, or
                       // PDFFILTER_RANGE_TO_PROGRAM_END
    RangePageCallback pageDone;
    void* pageDoneData;     // for the host; the filter does not read it
    int32_t pagesDelivered; // out: the pages that reached the page callback
};

PDFFILTER_EXTERN_C_BEGIN
// Gives 1 when every page of the range was delivered and accepted by the
// page callback (for a range to the program's end: every page it showed,
// pagesDelivered telling how many); kResultInvalidRequest for a missing
// record or field, a size that does not match, or a range outside
// 1 .. totalPages of a PDF; the page callback's own value when it ended the range;
// -728 (kResultDamaged) when the program ended before it showed a page of
// the range (of a range to the program's end: its first page), with
// fltLastMessage saying "the program showed only N pages";
// otherwise what fltLoad gives for the same failure (the page callback is
// then not called for the pages that were not rendered). Pages are never delivered out of order,
// and no page outside the range reaches the row callback.
int32_t fltLoadRange(LoadRangeRequest* range);
PDFFILTER_EXTERN_C_END

#endif
