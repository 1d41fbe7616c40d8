// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's row services for saving: prepareRows, getRow and finishRows
// (their pointers travel in the SaveRequest). They deliver any stored
// bitmap (1, 4, 8 bits with palette, 16 bits 5-5-5, 24 and 32 bits; either
// row order) one stored row at a time, converted to the depth the PDF image
// needs (1, 2, 4, 8 or 24 bits per pixel).
//
// What a delivered row holds:
// - 24 bits: red, green, blue bytes per pixel; with kSaveFlagNativeBgr
//   (0x1000) in the flags, blue, green, red (the compressors take
//   device-independent-bitmap rows).
// - 1 bit: 0 = black, 1 = white, whatever the bitmap's palette order: a
//   pixel is white when the luminance of its colour is at least 128. The
//   conversion information keeps the bitmap's own palette (for a 1-bit
//   bitmap; black, white otherwise), which only an /Indexed JBIG2 page uses.
// - 2, 4, 8 bits: palette indices into the palette of the conversion
//   information. A paletted bitmap of no more bits than asked keeps its
//   indices and its palette; anything else is reduced to gray levels: the
//   luminance quantized to the depth's levels, with a gray ramp palette.
//   kRowConversionGray in conversionValueA asks for gray levels always
//   (an 8-bit JPEG page is /DeviceGray, so it needs the gray picture, not
//   the gray of the indices).
// Luminance: (299 red + 587 green + 114 blue + 500) / 1000; a level of d
// bits is (luminance x (2^d - 1) + 127) / 255.
//
// The conversion information is a kernel block: a 32-bit count of palette
// entries in use, 4 bytes the kernel keeps, then from byte 8 the palette of
// the delivered rows, 256 entries of blue, green, red, 0. The prepared
// bitmap is a kernel record (164 bytes) describing the delivered rows:
// width, height, bitsPerPixel, bytesPerLine (32-bit aligned), rowOrder and
// resolutions of the source; it has no pixels of its own. The row buffer
// holds bytesPerLine bytes; bytes past the row's last pixel are zero.
#pragma once

#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <cstdint>

// conversionValueA: 0 = the default conversions above; kRowConversionGray
// (pdffilter/kernel.h) = gray levels at every depth of 8 bits or fewer.
// conversionValueB is reserved: hosts pass 0, the services pass it through
// and ignore it.

inline constexpr int32_t kConversionPaletteOffset = 8;

// The luminance the reductions use.
inline uint8_t kernelLuminance(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

extern "C" {

// Gives 1, kResultInvalidRequest for a bitmap that is not live or a depth
// other than 1, 2, 4, 8, 24, kResultNoMemory. Fills the four addressed
// values (null on failure); flags are left as they are.
int32_t kernelPrepareRows(KernelBitmap* source, KernelBitmap** preparedBitmap, int32_t bitsPerPixel,
                          int32_t* flags, uint8_t** rowBuffer, int32_t one,
                          int32_t conversionValueA, int32_t conversionValueB,
                          void** conversionInfo);
// Converts the stored row rowIndex (0 = first stored row) into rowBuffer.
// Gives 1, or kResultInvalidRequest for an index outside the bitmap or
// values that prepareRows did not give.
int32_t kernelGetRow(KernelBitmap* source, KernelBitmap* preparedBitmap, uint8_t* rowBuffer,
                     int32_t rowIndex, int32_t rowCount, int32_t flags, int32_t conversionValueA,
                     int32_t conversionValueB, void* conversionInfo);
// Frees what prepareRows gave and sets the addressed values to null.
int32_t kernelFinishRows(KernelBitmap* source, KernelBitmap** preparedBitmap, int32_t* flags,
                         uint8_t** rowBuffer, void** conversionInfo);

// The host's side: puts the three row services into the request.
void kernelFillRowServices(SaveRequest* request);

} // extern "C"
