// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/raster_delivery.h"

#include "base/result.h"
#include "render/display_formats.h"
#include "render/render_state.h"
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

using Buffer = std::unique_ptr<uint8_t[]>;

Buffer allocate(int64_t bytes) {
    if (bytes <= 0 || bytes > INT32_MAX) {
        return nullptr;
    }
    return Buffer(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
}

// Row i of the raster in the delivered format. i is below the raster's
// height, and at most raster bytes of the row are read: the size step made
// sure that height rows of raster bytes lie within the address space.
//
// The interpreter never writes the bits of a row beyond its last pixel, so
// they hold whatever its memory held before: they are cleared, or the same
// page would reach the kernel with other bytes from one load to the next.
void copyRow(const DisplayImage& image, int32_t i, uint8_t* row) {
    const uint8_t* source =
        image.image + static_cast<size_t>(i) * static_cast<size_t>(image.raster);
    if (image.deliveredFormat != image.format) {
        const int32_t pixels = std::min(image.width, image.raster / 3);
        reduceRowToPalette(source, pixels, image.bitCount, row);
        return;
    }
    const size_t copied = static_cast<size_t>(std::min(image.rowSize, image.raster));
    std::memcpy(row, source, copied);
    const int64_t pixelBits = int64_t{image.width} * image.bitCount;
    const size_t pixelBytes = std::min(static_cast<size_t>(pixelBits / 8), copied);
    size_t cleared = pixelBytes;
    if (const int tailBits = static_cast<int>(pixelBits % 8);
        tailBits != 0 && pixelBytes < copied) {
        // Pixels are packed from the high bit down.
        row[pixelBytes] &= static_cast<uint8_t>(0xFF << (8 - tailBits));
        cleared = pixelBytes + 1;
    }
    std::memset(row + cleared, 0, copied - cleared);
}

} // namespace

Delivery deliverRaster(DisplayImage* image) {
    RenderState* state = currentRenderState();
    if (image == nullptr || image->device == nullptr || image->raster <= 0 || image->rowSize <= 0 ||
        image->image == nullptr || state == nullptr || state->loadRequest == nullptr ||
        state->loadRequest->bitmap == nullptr || state->loadRequest->rowCallback == nullptr) {
        return {false, kResultNoMemory};
    }
    if (!rasterFitsBitmap(image->width, image->height, state->loadRequest->bitmap)) {
        state->refusedWidth = image->width;
        state->refusedHeight = image->height;
        return {false, kResultPageTooLarge};
    }
    LoadRequest* request = state->loadRequest;
    KernelBitmap* bitmap = request->bitmap;
    // The kernel reads a whole bitmap row from what it is given: never hand
    // it less than that.
    const int64_t bitmapLine = std::max<int32_t>(bitmap->bytesPerLine, 0);
    Buffer row = allocate(std::max<int64_t>(image->rowSize, bitmapLine));
    if (row == nullptr) {
        state->renderResult = kResultNoMemory.code();
        return {false, kResultNoMemory};
    }
    state->imageWidth = image->width;
    state->imageBitCount = image->bitCount;
    // Every row of the bitmap is handed over: what the raster does not
    // cover (a page shorter or narrower than the bitmap) is the page's
    // white, never what the bitmap held before.
    const int32_t rasterRows = std::max(std::min(image->height, bitmap->height), 0);
    state->deliveryRows = std::max(bitmap->height, 0);
    const uint8_t white = formatWhiteByte(image->deliveredFormat);

    Buffer widened;
    int64_t copied = 0;
    int64_t rasterBytes = 0;
    if (bitmap->width != image->width) {
        rasterBytes = (int64_t{image->width} * image->bitCount + 7) / 8;
        const int64_t size = std::max(bitmapLine, rasterBytes);
        widened = allocate(size);
        if (widened == nullptr) {
            state->renderResult = kResultNoMemory.code();
            return {false, Result::fromCode(0)}; // no code of its own: it fails the page
        }
        std::memset(widened.get(), white, static_cast<size_t>(size));
        copied = std::min(bitmapLine, rasterBytes);
    }
    Buffer blank = allocate(std::max<int64_t>(image->rowSize, bitmapLine));
    if (blank == nullptr) {
        state->renderResult = kResultNoMemory.code();
        return {false, Result::fromCode(0)}; // as the widened row: it fails the page
    }
    std::memset(blank.get(), white,
                static_cast<size_t>(std::max<int64_t>(image->rowSize, bitmapLine)));
    if (bitmap->bitsPerPixel <= 8 && image->palette != nullptr) {
        (void)kernelBitmapSetPalette(bitmap, image->palette);
    }
    const int32_t rows = state->deliveryRows;
    // A raster narrower than the bitmap ends inside a byte at 1 and 4 bits
    // per pixel: the bits behind its last pixel are white as well.
    const int tailBits = static_cast<int>((int64_t{image->width} * image->bitCount) % 8);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t flags = kRowFlagEveryRow;
        if (i == 0) {
            flags |= kRowFlagFirstRow;
        }
        if (i == rows - 1) {
            flags |= kRowFlagLastRow;
        }
        uint8_t* handed = blank.get();
        if (i < rasterRows) {
            copyRow(*image, i, row.get());
            handed = row.get();
            if (widened != nullptr) {
                std::memcpy(widened.get(), row.get(), static_cast<size_t>(copied));
                if (tailBits != 0 && copied == rasterBytes && white != 0) {
                    widened[static_cast<size_t>(copied - 1)] |=
                        static_cast<uint8_t>(0xFF >> tailBits);
                }
                handed = widened.get();
            }
        }
        const int32_t result = request->rowCallback(request->fileInfo, bitmap, handed, flags, i, 1,
                                                    request->rowCallbackData);
        state->renderResult = result;
        if (result == kRowCallbackStop) {
            return {true, kResultOk};
        }
        if (result != kResultOk) {
            return {false, kResultNoMemory};
        }
    }
    return {false, Result::fromCode(state->renderResult)};
}
