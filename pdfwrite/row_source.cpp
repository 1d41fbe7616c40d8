// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/row_source.h"

#include "base/result.h"

// Walks the bitmap's rows from top to bottom whichever way they are stored, having getRow convert
// each into the context's one row buffer, so prepareRows must have run first.
int64_t deliveredRowLength(const SaveContext& context) {
    if (context.preparedBitmap == nullptr) {
        return -1;
    }
    // Widened to 64 bits before multiplying, so a large width cannot overflow; 10 pixels of 1 bit
    // give 17 / 8 = 2 bytes.
    return (static_cast<int64_t>(context.request->bitsPerPixel) * context.preparedBitmap->width +
            7) /
           8;
}

RowSource::RowSource(SaveContext& context)
    : context_(context), rowLength_(static_cast<int32_t>(deliveredRowLength(context) & 0xffff)),
      height_(context.request->bitmap->height),
      step_(context.request->bitmap->rowOrder == 1 ? 1 : -1) {
    nextRow_ = step_ == 1 ? 0 : height_ - 1;
}

int32_t RowSource::next(const uint8_t** row) {
    // Either end stops the walk: bottom-up with height 3 reads 2, 1, 0, then stops at -1.
    if (nextRow_ < 0 || nextRow_ >= height_) {
        return 0;
    }
    const SaveRequest& request = *context_.request;
    lastServiceResult_ = request.getRow(request.bitmap, context_.preparedBitmap, context_.rowBuffer,
                                        nextRow_, 1, request.flags, request.conversionValueA,
                                        request.conversionValueB, context_.conversionInfo);
    if (lastServiceResult_ < 1) {
        return -1;
    }
    *row = context_.rowBuffer;
    nextRow_ += step_;
    return rowLength_;
}
