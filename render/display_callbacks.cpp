// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/display_callbacks.h"

#include "base/result.h"
#include "render/display_image.h"
#include "render/interpreter_api.h"
#include "render/range_load.h"
#include "render/raster_delivery.h"
#include "render/render_state.h"
#include <pdffilter/records.h>

#include <cstdio>

namespace {

// Deliveries that leave renderResult as the delivery set it: a stop, and
// the values 1, and the interpreter codes deliveryStopped, quit and ioError.
bool keepsRenderResult(const Delivery& delivered) {
    const int32_t value = delivered.result.code();
    return delivered.stopped || value == kResultOk.code() ||
           interpreterExit(value) == InterpreterExit::deliveryStopped ||
           interpreterExit(value) == InterpreterExit::quit ||
           interpreterExit(value) == InterpreterExit::ioError;
}

// Once a size was refused the page is not the one the document drew:
// nothing reaches the kernel.
void deliverAndRecord(RenderState* state, void* handle, void* device) {
    if (state->refusedWidth != 0 || state->refusedHeight != 0) {
        return;
    }
    const Delivery delivered = deliverRaster(findDisplayImage(handle, device));
    if (!keepsRenderResult(delivered)) {
        state->renderResult = kResultDamaged.code();
    }
}

const KernelBitmap* requestBitmap(const RenderState* state) {
    return state != nullptr && state->loadRequest != nullptr ? state->loadRequest->bitmap : nullptr;
}

// A device size far beyond the request's bitmap is refused before the
// interpreter allocates its raster: the load then fails as a page too large
// (the load path reads refusedWidth and refusedHeight).
bool refuseSize(RenderState* state, int width, int height) {
    if (rasterFitsBitmap(width, height, requestBitmap(state))) {
        return false;
    }
    if (state != nullptr) {
        state->refusedWidth = width;
        state->refusedHeight = height;
    }
    return true;
}

int requestedBitsPerPixel(const RenderState* state) {
    if (state == nullptr || state->loadRequest == nullptr ||
        state->loadRequest->fileInfo == nullptr) {
        return 24;
    }
    return state->loadRequest->fileInfo->bitsPerPixel;
}

int onOpen(void* handle, void* device) {
    (void)openDisplayImage(handle, device);
    return 0;
}

int onClose(void* handle, void* device) {
    closeDisplayImage(handle, device);
    return 0;
}

int onNothing(void*, void*) {
    return 0;
}

// The one callback whose refusal the interpreter heeds before it allocates
// memory: a non-zero result fails the resize (and with it the page).
int onPresize(void*, void*, int width, int height, int, unsigned int) {
    return refuseSize(currentRenderState(), width, height)
               ? interpreterCode(InterpreterExit::vmError)
               : 0;
}

// A size that presize refused is never stored: the record keeps no raster,
// so nothing is delivered from memory the interpreter may not have.
int onSize(void* handle, void* device, int width, int height, int raster, unsigned int format,
           unsigned char* image) {
    RenderState* state = currentRenderState();
    DisplayImage* record = findDisplayImage(handle, device);
    if (record == nullptr) {
        return 0;
    }
    if (refuseSize(state, width, height)) {
        setDisplayImageSize(record, 0, 0, 0, format, nullptr, requestedBitsPerPixel(state));
        return interpreterCode(InterpreterExit::vmError);
    }
    setDisplayImageSize(record, width, height, raster, format, image, requestedBitsPerPixel(state));
    return 0;
}

// The page number of the page the interpreter transmits now.
int32_t pageNowShown(RenderState* state) {
    state->pagesShown += 1;
    const int32_t first = state->firstShownPage > 0 ? state->firstShownPage : 1;
    return first + state->pagesShown - 1;
}

int onPage(void* handle, void* device, int, int) {
    RenderState* state = currentRenderState();
    if (state == nullptr) {
        return 0;
    }
    const int32_t page = pageNowShown(state);
    if (state->rangeLoad != nullptr) {
        // Pages before the range are shown only to be counted.
        if (page >= state->rangeLoad->firstPage && rangeAwaitsPage(state->rangeLoad)) {
            deliverAndRecord(state, handle, device);
            rangePageDelivered(state->rangeLoad, state->renderResult);
            state->pageDelivered = 1; // the run drew a page
        }
        return 0;
    }
    if (state->pageDelivered != 0 || (state->selectedPage > 0 && page != state->selectedPage)) {
        return 0;
    }
    deliverAndRecord(state, handle, device);
    state->pageDelivered = 1;
    return 0;
}

int onUpdate(void*, void*, int, int, int, int) {
    return 0;
}

// A page asked for that the program never showed is no page: the load
// fails with words that say how many it did show, which replace what the
// interpreter said.
void failMissingPage(RenderState* state) {
    const int32_t shown = state->pagesShown;
    state->messageLength =
        std::snprintf(state->interpreterMessage, sizeof state->interpreterMessage,
                      "the program showed only %d page%s\n", shown, shown == 1 ? "" : "s");
    state->renderResult = kResultDamaged.code();
}

// The interpreter also closes its device while it initialises: only the
// close that stopInterpreter causes hands over a page (an earlier one would
// deliver a blank page first, and overwrite a stop of the kernel's).
//
// A program that never shows a page (an EPS file without showpage) has
// drawn its one page when it ends: the raster as it stands is that page.
// Any other page that was not shown is missing.
int onPreclose(void* handle, void* device) {
    RenderState* state = currentRenderState();
    if (state == nullptr || state->stopping == 0) {
        return 0;
    }
    // A load stopped at its deadline or cancelled hands over nothing more:
    // the raster is a page the program did not finish.
    if (state->stopReason != 0) {
        state->pageDelivered = 0;
        return 0;
    }
    RangeLoad* range = state->rangeLoad;
    if (range != nullptr) {
        if (rangeAwaitsPage(range) && state->pagesShown == 0 && range->nextPage == 1) {
            deliverAndRecord(state, handle, device);
            rangePageDelivered(range, state->renderResult);
        }
        // A range to the program's end needs one page of its own.
        if (rangeAwaitsPage(range) &&
            (!rangeIsOpen(range) || range->nextPage == range->firstPage)) {
            failMissingPage(state);
            endRange(range, kResultDamaged.code());
        }
    } else if (state->pageDelivered == 0) {
        if (state->selectedPage > 1) {
            failMissingPage(state);
        } else {
            deliverAndRecord(state, handle, device);
        }
    }
    state->pageDelivered = 0;
    return 0;
}

} // namespace

const DisplayCallbackTable kDisplayCallbackTable = {
    static_cast<int>(sizeof(DisplayCallbackTable)),
    kDisplayVersionMajor,
    kDisplayVersionMinor,
    onOpen,
    onPreclose,
    onClose,
    onPresize,
    onSize,
    onNothing,
    onPage,
    onUpdate,
    nullptr,
    nullptr,
};
