// The kernel stand-in's side for hosts and tests: creating and reading
// bitmaps, serving redirected input from memory, and fault injection.
// These are not services the filter calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/abi/records.h"

extern "C" {

// Makes bitmap a new zero-filled bitmap (bitsPerPixel 1, 4, 8, 16 (5-5-5),
// 24 (blue, green, red) or 32 (blue, green, red, unused)); rows are stored
// 32-bit aligned, top first when rowOrder is 1, bottom first otherwise.
// Paletted bitmaps start with a gray ramp (1 bit: black, white). Gives 1,
// kResultInvalidRequest for a bad depth or size (including byte counts past
// kKernelMaxBitmapBytes), kResultNoMemory.
int32_t kernelBitmapCreate(KernelBitmap* bitmap, int32_t width, int32_t height,
                           int32_t bitsPerPixel, int32_t rowOrder);
// The stored bytes of the row that shows at y (0 = top), whatever the order.
uint8_t* kernelBitmapRowAt(const KernelBitmap* bitmap, int32_t y);
// The palette: 256 entries of blue, green, red, 0 (null above 8 bits).
uint8_t* kernelBitmapPaletteEntries(const KernelBitmap* bitmap);
// The colour shown at (x, y), y = 0 the top row, as 0xRRGGBB.
uint32_t kernelBitmapPixelRgb(const KernelBitmap* bitmap, int32_t x, int32_t y);
// The row that shows at y as red, green, blue bytes (3 x width), whatever
// the depth. Gives 1, or kResultInvalidRequest for a bad row.
int32_t kernelBitmapRowRgb(const KernelBitmap* bitmap, int32_t y, uint8_t* rgb);
// Sets the pixel at (x, y): a palette index at 8 bits or fewer, else 0xRRGGBB.
void kernelBitmapSetPixel(KernelBitmap* bitmap, int32_t x, int32_t y, uint32_t value);

// Redirected input: a bare name (no "/", ":" or "\\") registered here opens
// through kernelFileOpen (read only) on a copy of data. A null data removes
// the name. Gives 1, or kResultNoMemory.
int32_t kernelRegisterMemoryFile(const char* bareName, const void* data, size_t size);

// Fault injection. Each countdown counts calls (or bytes for writes) that
// still succeed; -1 switches the fault off.
// After writeBytes more bytes, writes fall short (the write that crosses the
// limit writes only up to it).
void kernelFaultWritesAfter(int64_t writeBytes);
// After reads more read calls, reads give -1.
void kernelFaultReadsAfter(int64_t reads);
// After flushes more kernelFileFlush calls, they give -1.
void kernelFaultFlushesAfter(int64_t flushes);
// After allocations more kernelMemAlloc/Realloc/AllocArray calls, they give null.
void kernelFaultAllocationsAfter(int64_t allocations);
// Live kernel memory blocks (for leak checks).
int64_t kernelLiveBlocks(void);
// Open kernel file handles (for leak checks).
int64_t kernelOpenHandles(void);

} // extern "C"

// The largest pixel store a bitmap may have (1 GiB).
inline constexpr int64_t kKernelMaxBitmapBytes = int64_t{1} << 30;
