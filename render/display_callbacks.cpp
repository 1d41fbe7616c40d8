#include "render/display_callbacks.h"

#include "base/result.h"
#include "render/display_image.h"
#include "render/range_load.h"
#include "render/raster_delivery.h"
#include "render/render_state.h"
#include <pdffilter/records.h>

namespace {

// Deliveries that leave renderResult as the delivery set it: a stop, and
// the values 1, kDeliveryStopped, kInterpreterQuit and kInterpreterIoError.
bool keepsRenderResult(const Delivery& delivered) {
    const int32_t value = delivered.result.code();
    return delivered.stopped || value == kResultOk.code() || value == kDeliveryStopped ||
           value == kInterpreterQuit || value == kInterpreterIoError;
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
    return refuseSize(currentRenderState(), width, height) ? kInterpreterVmError : 0;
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
        return kInterpreterVmError;
    }
    setDisplayImageSize(record, width, height, raster, format, image, requestedBitsPerPixel(state));
    return 0;
}

int onPage(void* handle, void* device, int, int) {
    RenderState* state = currentRenderState();
    if (state != nullptr && state->rangeLoad != nullptr) {
        if (rangeAwaitsPage(state->rangeLoad)) {
            deliverAndRecord(state, handle, device);
            rangePageDelivered(state->rangeLoad, state->renderResult);
            state->pageDelivered = 1; // the run drew a page
        }
        return 0;
    }
    if (state == nullptr || state->pageDelivered != 0) {
        return 0;
    }
    deliverAndRecord(state, handle, device);
    state->pageDelivered = 1;
    return 0;
}

int onUpdate(void*, void*, int, int, int, int) {
    return 0;
}

// The interpreter also closes its device while it initialises: only the
// close that stopInterpreter causes hands over a page (an earlier one would
// deliver a blank page first, and overwrite a stop of the kernel's).
int onPreclose(void* handle, void* device) {
    RenderState* state = currentRenderState();
    if (state == nullptr || state->stopping == 0) {
        return 0;
    }
    if (state->rangeLoad != nullptr) {
        // Pages the program did not show get the raster as it stands, as
        // single-page loads of them do.
        while (rangeAwaitsPage(state->rangeLoad)) {
            deliverAndRecord(state, handle, device);
            rangePageDelivered(state->rangeLoad, state->renderResult);
        }
    } else if (state->pageDelivered == 0) {
        deliverAndRecord(state, handle, device);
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
