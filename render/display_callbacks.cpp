#include "render/display_callbacks.h"

#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "render/display_image.h"
#include "render/range_load.h"
#include "render/raster_delivery.h"
#include "render/render_state.h"

namespace {

// Delivery results that leave renderResult as the delivery set it.
bool keepsRenderResult(Result delivered) {
    return delivered == kResultOk || delivered == kDeliveryStopped ||
           delivered == kInterpreterQuit || delivered == kInterpreterIoError;
}

void deliverAndRecord(RenderState* state, void* handle, void* device) {
    const Result delivered = deliverRaster(findDisplayImage(handle, device));
    if (!keepsRenderResult(delivered)) {
        state->renderResult = kResultDamaged.code();
    }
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

int onPresize(void*, void*, int, int, int, unsigned int) {
    return 0;
}

int onSize(void* handle, void* device, int width, int height, int raster, unsigned int format,
           unsigned char* image) {
    if (DisplayImage* record = findDisplayImage(handle, device)) {
        setDisplayImageSize(record, width, height, raster, format, image,
                            requestedBitsPerPixel(currentRenderState()));
    }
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
