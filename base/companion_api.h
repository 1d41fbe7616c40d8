// SPDX-License-Identifier: AGPL-3.0-or-later
// The entry points of the two companion libraries, as their callers see
// them: the fax library "QFFAX14N.DLL" (libqffax14n.so) with Q_SaveRawFax
// and the compression library "QFCMP14N.DLL" (libqfcmp14n.so) with
// fltSaveBuffer and fltSaveRows. Every argument is a 32-bit value in the 32-bit build;
// pointers widen with the pointer size in the 64-bit build.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>

#pragma pack(push, 1)
// The Windows BITMAPINFOHEADER that describes the rows handed to
// fltSaveBuffer.
struct BitmapInfoHeader {
    uint32_t size;        // 40
    int32_t width;        // pixels per row
    int32_t height;       // rows; negative: the first row in the block is the top row
    uint16_t planes;      // not looked at
    uint16_t bitCount;    // 8 (gray levels) or 24 (blue, green, red)
    uint32_t compression; // the rest is not looked at
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

extern "C" {

// Q_SaveRawFax(request, file, bitmap, bitsPerPixel, faxCode, flags,
//              conversionValueA, conversionValueB, 0, 0, 0, 0)
//
// Codes bitmap as fax data of faxCode (66 Group 3 1-D, 67 Group 3 2-D,
// 68 Group 4; companions/codecs/format_codes.h) and writes the raw code
// stream at the current position of the kernel file handle, leaving the
// position after it. The rows are read through the request's row services
// (its own prepareRows / getRow / finishRows cycle on bitmap at 1 bit per
// pixel with flags, conversionValueA and conversionValueB), 0 = black as
// the row services deliver them. bitsPerPixel must be 1. Gives 1, -13 for
// a bad code, depth, size or missing service, -5 for a short write, -1,
// or the result of a row service.
typedef int32_t (*QSaveRawFaxFunction)(SaveRequest* request, int32_t file, KernelBitmap* bitmap,
                                       int32_t bitsPerPixel, int32_t faxCode, int32_t flags,
                                       int32_t conversionValueA, int32_t conversionValueB,
                                       int32_t zero1, int32_t zero2, int32_t zero3, int32_t zero4);

// fltSaveBuffer(rows, header, output, &size, quality, 0, jpegCode, 0, 0)
//
// Codes the rows as JPEG of jpegCode (10 baseline, 23 progressive, 21 high
// quality) at the quality value (format_codes.h) into output. The rows lie
// back to back, each ((width x bitCount + 31) / 32) x 4 bytes long (the
// device-independent bitmap stride), in the order the header's height
// sign gives: 8 bits are gray levels, 24 bits blue, green, red. *size is
// the output block's size on the way in and the bytes written on the way
// out. Gives 1; -13 when the output block is too small (the caller may
// offer a larger one), or for a bad header, code or size; -1.
typedef int32_t (*FltSaveBufferFunction)(const uint8_t* rows, const BitmapInfoHeader* header,
                                         uint8_t* output, int32_t* size, int32_t quality,
                                         int32_t zero1, int32_t jpegCode, int32_t zero2,
                                         int32_t zero3);

// The caller's side of fltSaveRows: a function giving one row and a
// function taking coded bytes, each with the value passed back to it.
struct CompanionRowSource {
    void* context;
    // Gives in *row the row at storedIndex (0 = the first row in storage
    // order), valid until the next call; 1, or a result below 1 that ends
    // the coding and is its result.
    int32_t (*getRow)(void* context, int32_t storedIndex, const uint8_t** row);
};
struct CompanionByteSink {
    void* context;
    // Takes count bytes of the coded stream, in order; 1, or a result below
    // 1 that ends the coding and is its result.
    int32_t (*write)(void* context, const uint8_t* bytes, int32_t count);
};

// fltSaveRows(rows, header, output, quality, 0, jpegCode, 0, 0)
//
// Codes exactly the bytes fltSaveBuffer codes for the same rows, header,
// quality and code, but asks for each row (width x bitCount / 8 bytes, laid
// out as fltSaveBuffer's) when the coder needs it, top row first (so the
// last stored row first when the header's height is positive), and hands
// the coded bytes on in pieces: neither the image nor the coded stream is
// held whole. Gives 1; -13 for a bad header, code or size; -1; or the
// result of a row or a write below 1.
typedef int32_t (*FltSaveRowsFunction)(const CompanionRowSource* rows,
                                       const BitmapInfoHeader* header,
                                       const CompanionByteSink* output, int32_t quality,
                                       int32_t zero1, int32_t jpegCode, int32_t zero2,
                                       int32_t zero3);

int32_t Q_SaveRawFax(SaveRequest* request, int32_t file, KernelBitmap* bitmap, int32_t bitsPerPixel,
                     int32_t faxCode, int32_t flags, int32_t conversionValueA,
                     int32_t conversionValueB, int32_t zero1, int32_t zero2, int32_t zero3,
                     int32_t zero4);
int32_t fltSaveBuffer(const uint8_t* rows, const BitmapInfoHeader* header, uint8_t* output,
                      int32_t* size, int32_t quality, int32_t zero1, int32_t jpegCode,
                      int32_t zero2, int32_t zero3);
int32_t fltSaveRows(const CompanionRowSource* rows, const BitmapInfoHeader* header,
                    const CompanionByteSink* output, int32_t quality, int32_t zero1,
                    int32_t jpegCode, int32_t zero2, int32_t zero3);

} // extern "C"
