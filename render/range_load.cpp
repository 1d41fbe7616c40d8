// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/range_load.h"

#include "base/result.h"
#include "render/load_paths.h"
#include "render/render_state.h"

namespace {

// Sets the range in the thread's RenderState for the length of one load.
class RangeScope {
  public:
    RangeScope(RenderState* state, RangeLoad* range) : state_(state) {
        if (state_ != nullptr) {
            state_->rangeLoad = range;
        }
    }
    // Runs on every way out of the load, so a later single-page load on this thread does not find
    // a range that is gone.
    ~RangeScope() {
        if (state_ != nullptr) {
            state_->rangeLoad = nullptr;
        }
    }
    RangeScope(const RangeScope&) = delete;
    RangeScope& operator=(const RangeScope&) = delete;

  private:
    RenderState* state_;
};

} // namespace

void beginRange(RangeLoad* range, int32_t firstPage, int32_t lastPage,
                RangePageFinished pageFinished, void* context) {
    range->firstPage = firstPage;
    range->lastPage = lastPage;
    range->nextPage = firstPage;
    range->ended = 0;
    range->endResult = kResultOk.code();
    range->pageFinished = pageFinished;
    range->context = context;
}

// For pages 3 to 5, nextPage is 6 after the third delivery and the answer turns false. An open
// range passes the page test throughout, so only endRange stops it.
bool rangeAwaitsPage(const RangeLoad* range) {
    return range != nullptr && range->ended == 0 && range->nextPage <= range->lastPage;
}

void rangePageDelivered(RangeLoad* range, int32_t pageResult) {
    // Moves on before the owner is called: the owner gets the delivered page's number, while
    // nextPage already names the following one.
    const int32_t page = range->nextPage++;
    const int32_t answer = range->pageFinished != nullptr
                               ? range->pageFinished(range->context, page, pageResult)
                               : kResultOk.code();
    if (answer != kResultOk.code()) {
        endRange(range, answer);
    }
}

bool rangeIsOpen(const RangeLoad* range) {
    return range != nullptr && range->lastPage == kRangeToProgramEnd;
}

// The first result stays: when the owner has stopped the range, the endRange that render calls
// after a failed run does not replace the owner's value.
void endRange(RangeLoad* range, int32_t result) {
    if (range != nullptr && range->ended == 0) {
        range->ended = 1;
        range->endResult = result;
    }
}

Result loadPdfRange(LoadRequest* request, RangeLoad* range) {
    // Must be set before loadPdfPage, which takes the last page for the interpreter's arguments
    // from state->rangeLoad.
    RangeScope scope(currentRenderState(), range);
    return loadPdfPage(request);
}

Result loadPostScriptRange(LoadRequest* request, RangeLoad* range) {
    RangeScope scope(currentRenderState(), range);
    return loadPostScriptPage(request);
}
