// SPDX-License-Identifier: AGPL-3.0-or-later
// fltLoadRange (pdffilter/load_range.h): the checks of fltLoad, the plan of
// the range, and one range run of the load paths per run of the plan.
#include "base/kernel_file.h"
#include "base/result.h"
#include "filter/guarded_call.h"
#include "filter/range_plan.h"
#include "filter/recognition.h"
#include "filter/thread_state.h"
#include "pdfread/reader_library.h"
#include "render/load_limits.h"
#include "render/range_load.h"
#include "render/worker_load.h"
#include <pdffilter/load_range.h>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the load paths' page reports need to reach the host.
struct RangeHost {
    LoadRangeRequest* range;
    const RangePlan* plan;
    int32_t lastPage; // the range's last page, or kRangeToProgramEnd
};

// After each page: the next page's description goes into the host's
// FileInfo, then the host takes the page and names the next bitmap.
int32_t onPageFinished(void* context, int32_t page, int32_t pageResult) {
    auto* host = static_cast<RangeHost*>(context);
    LoadRequest* load = host->range->load;
    host->range->pagesDelivered += 1;
    if (page < host->lastPage) {
        copyPageDescription(host->plan->page(page + 1), load->fileInfo);
        if (load->fileOptions != nullptr) {
            load->fileOptions->pageNumber = page + 1;
        }
    }
    KernelBitmap* next = load->bitmap;
    const int32_t answer = host->range->pageDone(host->range, page, pageResult, &next);
    if (answer == kResultOk.code() && next == nullptr) {
        return kResultInvalidRequest.code();
    }
    load->bitmap = next;
    // The finished page is the host's; a stop due by now ends the range
    // before the next one (the load path says why).
    if (answer == kResultOk.code() && page < host->lastPage && loadStopDue(currentRenderState())) {
        return kResultLoadStopped.code();
    }
    return answer;
}

// The fields fltLoad needs, and a range within the document.
Result checkRange(const LoadRangeRequest* range) {
    if (range->size != sizeof(LoadRangeRequest) || range->load == nullptr ||
        range->pageDone == nullptr) {
        return kResultInvalidRequest;
    }
    const LoadRequest* load = range->load;
    if (load->loadSettings != nullptr &&
        (load->loadSettings->flags & kLoadSettingForbidLoad) != 0) {
        return kResultLoadForbidden;
    }
    if (load->fileName == nullptr) {
        return kResultNoFileName;
    }
    {
        KernelFile file =
            KernelFile::open(load->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
        if (!file.isOpen()) {
            return kResultCannotOpen;
        }
        if (auto r = Result(checkRasterProcedures(file.handle())); !r.ok()) {
            return r;
        }
    }
    if (load->fileInfo == nullptr || load->bitmap == nullptr ||
        (load->fileInfo->format == kFormatPdf && load->fileOptions == nullptr)) {
        return kResultInvalidRequest;
    }
    if (range->lastPage == PDFFILTER_RANGE_TO_PROGRAM_END) {
        return range->firstPage >= 1 ? kResultOk : kResultInvalidRequest;
    }
    // A PostScript program shows what it shows: a page past those its
    // comments count is rendered if it shows it, and missing if not.
    const bool pdf = load->fileInfo->format == kFormatPdf;
    if (range->firstPage < 1 || range->lastPage < range->firstPage ||
        (pdf && range->lastPage > load->fileInfo->totalPages)) {
        return kResultInvalidRequest;
    }
    return kResultOk;
}

Result runRange(LoadRequest* load, const RangeRun& run, RangeHost* host) {
    load->fileInfo->pageNumber = run.firstPage;
    if (load->fileOptions != nullptr) {
        load->fileOptions->pageNumber = run.firstPage;
    }
    RangeLoad range{};
    beginRange(&range, run.firstPage, run.lastPage, onPageFinished, host);
    const Result loaded = load->fileInfo->format == kFormatPdf ? loadPdfRange(load, &range)
                                                               : loadPostScriptRange(load, &range);
    if (range.ended != 0) {
        return Result::fromCode(range.endResult);
    }
    if (run.lastPage != kRangeToProgramEnd && range.nextPage <= run.lastPage) {
        return loaded.ok() ? kResultDamaged : loaded; // pages of the run are missing
    }
    // Every page went to the host with its own result.
    return kResultOk;
}

Result loadRange(LoadRangeRequest* range) {
    if (auto r = checkRange(range); !r.ok()) {
        return r;
    }
    // The rendering keeps its state in the thread's slot record.
    RenderState* state = prepareRenderState();
    if (state == nullptr) {
        return kResultNoMemory;
    }
    range->pagesDelivered = 0;
    int32_t lastPage = range->lastPage;
    if (lastPage == PDFFILTER_RANGE_TO_PROGRAM_END) {
        // A PDF has no program to run to its end: its last page ends it.
        lastPage = range->load->fileInfo->format == kFormatPdf ? range->load->fileInfo->totalPages
                                                               : kRangeToProgramEnd;
    }
    const LimitedLoad limited(state);
    if (loadRunsInWorker(state, range->load->fileName)) {
        return loadInWorker(state, range->load, range);
    }
    RangePlan plan;
    {
        // Every page of the range is described and measured from one
        // opening of the document.
        const pdfreader::PdfDocumentHold hold;
        if (auto r = planRange(range->load, range->firstPage, lastPage, &plan); !r.ok()) {
            return r;
        }
    }
    RangeHost host{range, &plan, lastPage};
    for (const RangeRun& run : plan.runs) {
        if (auto r = runRange(range->load, run, &host); !r.ok()) {
            return r;
        }
    }
    return kResultOk;
}

} // namespace

FILTER_EXPORT int32_t fltLoadRange(LoadRangeRequest* range) {
    return guardedCall(
        [&]() -> Result { return range == nullptr ? kResultInvalidRequest : loadRange(range); });
}
