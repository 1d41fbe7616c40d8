// One record per interpreter display device, found by (handle, device): the
// caller handle is the same for every instance, the device tells them apart.
// The list is shared by the threads that render at once; its links are
// guarded by a lock. A record is changed only by the callbacks of its own
// device, which run on the thread that drives that instance.
#pragma once

#include "platform/win_api.h"

#include <cstdint>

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
// requestedBitsPerPixel, and replaces the palette.
void setDisplayImageSize(DisplayImage* image, int32_t width, int32_t height, int32_t raster,
                         uint32_t format, uint8_t* pixels, int32_t requestedBitsPerPixel);
