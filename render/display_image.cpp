// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/display_image.h"

#include "render/display_formats.h"
#include <pdffilter/records.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace {

std::mutex gListLock;
DisplayImage* gListHead = nullptr;

// Bytes of a row of width pixels at bits per pixel, rounded up to whole bytes.
int64_t bytesOfPixels(int64_t width, int64_t bits) {
    return (width * bits + 7) / 8;
}

// The description is one of a raster the interpreter can have drawn: it
// holds height rows of at least the row's pixels, and every row lies within
// the address space.
bool isRaster(int32_t width, int32_t height, int32_t raster, uint32_t format,
              const uint8_t* pixels) {
    if (pixels == nullptr || width < 1 || height < 1 || raster < 1) {
        return false;
    }
    if (raster < bytesOfPixels(width, formatBitCount(format))) {
        return false;
    }
    return int64_t{raster} * height <= static_cast<int64_t>(PTRDIFF_MAX);
}

} // namespace

bool rasterFitsBitmap(int64_t width, int64_t height, const KernelBitmap* bitmap) {
    if (width < 0 || height < 0) {
        return false;
    }
    int64_t allowed = kRasterPixelFloor;
    if (bitmap != nullptr && bitmap->width > 0 && bitmap->height > 0) {
        const int64_t bitmapPixels = int64_t{bitmap->width} * bitmap->height;
        allowed = bitmapPixels > INT64_MAX / kRasterPixelFactor
                      ? INT64_MAX
                      : std::max(allowed, bitmapPixels * kRasterPixelFactor);
    }
    // Both sizes are below 2^31, so their product cannot overflow.
    return width * height <= allowed;
}

DisplayImage* openDisplayImage(void* handle, void* device) {
    auto* image = new (std::nothrow) DisplayImage{};
    if (image == nullptr) {
        return nullptr;
    }
    image->handle = handle;
    image->device = device;
    std::lock_guard<std::mutex> lock(gListLock);
    image->next = gListHead;
    gListHead = image;
    return image;
}

DisplayImage* findDisplayImage(void* handle, void* device) {
    std::lock_guard<std::mutex> lock(gListLock);
    for (DisplayImage* image = gListHead; image != nullptr; image = image->next) {
        if (image->handle == handle && image->device == device) {
            return image;
        }
    }
    return nullptr;
}

void closeDisplayImage(void* handle, void* device) {
    DisplayImage* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(gListLock);
        for (DisplayImage** link = &gListHead; *link != nullptr; link = &(*link)->next) {
            if ((*link)->handle == handle && (*link)->device == device) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    if (found == nullptr) {
        return;
    }
    // The kernel copies the colours when it takes a palette, so the
    // record's palette is not needed beyond the record.
    if (found->palette != nullptr) {
        DeleteObject(found->palette);
    }
    delete found;
}

void setDisplayImageSize(DisplayImage* image, int32_t width, int32_t height, int32_t raster,
                         uint32_t format, uint8_t* pixels, int32_t requestedBitsPerPixel) {
    image->raster = raster;
    image->image = pixels;
    image->height = height;
    image->format = format;
    image->width = width;
    // 24-bit rows that stand in for a palette request reach the kernel as
    // indices into that palette.
    uint32_t delivered = format;
    if (format == kDisplayFormatRgb24 &&
        interpreterFormatForDepth(requestedBitsPerPixel) == kDisplayFormatRgb24) {
        delivered = deliveredFormatForDepth(requestedBitsPerPixel);
    }
    image->deliveredFormat = delivered;
    image->bitCount = static_cast<uint16_t>(formatBitCount(delivered));
    image->colorCount = formatColorCount(delivered);
    const int64_t bits = int64_t{width} * image->bitCount;
    const int64_t rowSize = width > 0 ? ((bits + 31) / 8) & ~int64_t{3} : 0;
    image->rowSize = rowSize <= INT32_MAX ? static_cast<int32_t>(rowSize) : 0;
    if (!isRaster(width, height, raster, format, pixels)) {
        image->raster = 0;
        image->rowSize = 0;
    }
    if (image->palette != nullptr) {
        DeleteObject(image->palette);
        image->palette = nullptr;
    }
    image->palette = createDisplayPalette(delivered);
}
