// SPDX-License-Identifier: AGPL-3.0-or-later
// One record per interpreter display device, found by (handle, device): the
// caller handle is the same for every instance, the device tells them apart.
// The list is shared by the threads that render at once; its links are
// guarded by a lock. A record is changed only by the callbacks of its own
// device, which run on the thread that drives that instance.
#pragma once

#include "platform/win_api.h"

#include <cstdint>

struct KernelBitmap;

// A device raster may hold this many times the pixels of the request's
// bitmap, and never less than kRasterPixelFloor pixels. The interpreter's
// raster differs from the bitmap by rounding, by an EPS bounding box or by
// a document that asks for another ordinary page size (Letter against A4,
// a landscape sheet): all well within four times the area. Far more is a
// page the document chose to be huge, which would cost memory the request
// never asked for and could not hold; the floor keeps small bitmaps
// (thumbnails) from refusing ordinary pages (2^22 pixels are 16 MB at 32
// bits per pixel).
inline constexpr int64_t kRasterPixelFactor = 4;
inline constexpr int64_t kRasterPixelFloor = int64_t{1} << 22;

// Whether a device raster of width x height pixels stays within the bound
// above for bitmap (null: only the floor applies). Sizes below 0 never fit.
[[nodiscard]] bool rasterFitsBitmap(int64_t width, int64_t height, const KernelBitmap* bitmap);

struct DisplayImage {
    void* handle;       // caller handle the callbacks received
    void* device;       // the interpreter's device
    int32_t raster;     // bytes per row of the interpreter's raster
    uint32_t format;    // the interpreter's format word
    uint8_t* image;     // first byte of the raster (owned by the interpreter); row 0 is the bottom
    int32_t width;      // raster size in pixels
    int32_t height;     //
    uint16_t bitCount;  // bits per pixel of the rows handed to the kernel
    int32_t colorCount; // palette entries, 0 without a palette
    HPALETTE palette;   // palette for the delivered format, or null
    int32_t rowSize;    // bytes per delivered row: width at bitCount, a multiple of 4
    uint32_t deliveredFormat; // the format the kernel receives (differs from format when reduced)
    DisplayImage* next;
};

// Creates a record for (handle, device) at the head of the list; null when
// memory is short.
DisplayImage* openDisplayImage(void* handle, void* device);
// The first record of (handle, device), or null.
[[nodiscard]] DisplayImage* findDisplayImage(void* handle, void* device);
// Unlinks and frees the record of (handle, device) and its palette.
void closeDisplayImage(void* handle, void* device);

// The size step: stores the raster description, derives bit count, colour
// count and row size from the format the kernel receives for a request of
// requestedBitsPerPixel, and replaces the palette. A description that
// cannot be a raster (a size or stride below 1, a stride shorter than the
// pixels of a row, or more bytes than the address space holds) leaves the
// record without a raster (raster and row size 0), which no delivery reads.
void setDisplayImageSize(DisplayImage* image, int32_t width, int32_t height, int32_t raster,
                         uint32_t format, uint8_t* pixels, int32_t requestedBitsPerPixel);
