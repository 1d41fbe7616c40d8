// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's save services, the ones a host lends the filter through the
// SaveRequest: saveFile, saveMemory, getSaveOptions, setSaveOptions.
// They read the kernel's bitmaps directly and code them with the shared
// codecs (companions/codecs/, codes in format_codes.h).
//
// Pixels are reduced by the kernel's row services (kernel/row_services.h),
// so that one bitmap gives one picture whichever path codes it: fax black
// and JBIG2 1-bits are the pixels the row services deliver as black at 1
// bit; 8-bit JPEG takes their gray levels (kRowConversionGray); rows that
// need no reduction (24-bit blue, green, red for JPEG, 1-bit rows whose
// palette is black and white, palette indices at their own depth) are read
// where they are stored.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>

extern "C" {

// saveFile(fileName, bitmap, formatCode, bitsPerPixel, quality, flag, 0, 0, 0)
// Writes the raw code stream of bitmap into fileName (created, or cut to
// the stream's length): fax data (66, 67, 68), a JPEG file (10, 23, 21) or
// the embedded JBIG2 stream (183). JPEG: bitsPerPixel 8 codes gray levels,
// 24 colour, 0 takes gray for bitmaps of 8 bits or fewer and colour above;
// quality is the JPEG quality value. flag and the zeros are not looked at.
// Gives 1; -13 for another code or depth, a bad bitmap or size; -14 when
// the file cannot be created; -5 for a short write; -1.
int32_t kernelSaveFile(const char* fileName, KernelBitmap* bitmap, int32_t formatCode,
                       int32_t bitsPerPixel, int32_t quality, int32_t flag, int32_t zero1,
                       int32_t zero2, int32_t zero3);

// saveMemory(&handle, bitmap, 178, bitsPerPixel, quality, &byteCount, 0)
// Codes bitmap as LZW data, rows top first, into a new global memory block
// (GlobalAlloc; the caller frees it with GlobalFree) and fills *handle and
// *byteCount. The rows are those the row services deliver for
// bitsPerPixel (1, 2, 4, 8, 24) with conversionValueA 0: 1 bit black 0,
// white 1; 2 to 8 bits the bitmap's palette indices when it has no more
// bits, else gray levels of the luminance ((l x (2^d - 1) + 127) / 255,
// for a gray-ramp palette); 24 bits red, green, blue. quality is not
// looked at. Gives 1; -13 for another code or depth; -1.
int32_t kernelSaveMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t formatCode,
                         int32_t bitsPerPixel, int32_t quality, int32_t* byteCount, int32_t zero);

// The save options record current in the kernel (process-wide): 17 bytes,
// starting with its size 17 as a 32-bit value. getSaveOptions copies it
// into buffer (bufferSize at least 17); setSaveOptions makes a copy of the
// given record current. The stand-in keeps the record and gives it back;
// its coders do not depend on it. Both give 1, or -13 for a null pointer,
// a small buffer or a record whose size word is not 17.
int32_t kernelGetSaveOptions(void* buffer, int32_t bufferSize);
int32_t kernelSetSaveOptions(const void* options);

// Host side: puts the four services above into the request.
void kernelFillSaveServices(SaveRequest* request);

} // extern "C"

inline constexpr int32_t kKernelSaveOptionsSize = 17;
