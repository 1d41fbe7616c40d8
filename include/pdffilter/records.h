// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's request records: the wire format between the imaging kernel
// and this filter. All records are little-endian with 1-byte packing. In the
// 32-bit build every field sits at its fixed offset (checked below);
// in the 64-bit build pointer fields widen to 8 bytes and the offsets after
// them shift, nothing else differs.
//
// The kernel owns and sizes these records; the filter reads them and writes
// only the fields marked "written" below. Unnamed stretches are kernel
// fields the filter neither reads nor writes.
//
// The header is C (C99 or later) and
// C++: hosts written in either include it, and the filter is built on it.
#ifndef PDFFILTER_RECORDS_H
#define PDFFILTER_RECORDS_H

#include <pdffilter/result_codes.h>

#include <stddef.h>
#include <stdint.h>

// The record checks are static_assert in C++, _Static_assert in C11 and a
// typedef of an array of negative size in C99. A constant is an int32_t
// constant in C++ (as the code inside the filter has always used it) and an
// enumeration constant of type int in C.
#ifdef __cplusplus
#define PDFFILTER_STATIC_ASSERT(condition) static_assert(condition, #condition)
#define PDFFILTER_CONSTANT(name, value) inline constexpr int32_t name = (value);
#define PDFFILTER_EXTERN_C_BEGIN extern "C" {
#define PDFFILTER_EXTERN_C_END }
#else
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define PDFFILTER_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#else
#define PDFFILTER_STATIC_ASSERT_NAME(line) pdffilterStaticAssert##line
#define PDFFILTER_STATIC_ASSERT_AT(condition, line)                                                \
    typedef char PDFFILTER_STATIC_ASSERT_NAME(line)[(condition) ? 1 : -1]
#define PDFFILTER_STATIC_ASSERT(condition) PDFFILTER_STATIC_ASSERT_AT(condition, __LINE__)
#endif
#define PDFFILTER_CONSTANT(name, value) enum { name = (value) };
#define PDFFILTER_EXTERN_C_BEGIN
#define PDFFILTER_EXTERN_C_END
#endif
// The bitmap's two pointer fields are anonymous unions, which C has from
// C11 on and GCC and Clang give C99 as an extension.
#if !defined(__cplusplus) && defined(__GNUC__) &&                                                  \
    (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L)
#define PDFFILTER_ANONYMOUS_UNION __extension__ union
#else
#define PDFFILTER_ANONYMOUS_UNION union
#endif

typedef struct KernelBitmap KernelBitmap;
typedef struct FileInfo FileInfo;
typedef struct FileOptions FileOptions;
typedef struct RenderOptions RenderOptions;
typedef struct FileInfoRequest FileInfoRequest;
typedef struct LoadSettings LoadSettings;
typedef struct LoadRequest LoadRequest;
typedef struct SaveRequest SaveRequest;
typedef struct DeleteRequest DeleteRequest;

// Services of the kernel that travel inside the request records. Arguments
// are listed in the order the kernel takes them; results of 1 or more mean
// success unless stated.
PDFFILTER_EXTERN_C_BEGIN
// (fileInfo, bitmap, row, rowFlags, rowIndex, rowCount = 1, rowCallbackData)
// gives 1 to go on, kRowCallbackStop (-29) to stop, anything else is an error.
typedef int32_t (*RowCallback)(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row,
                               int32_t rowFlags, int32_t rowIndex, int32_t rowCount,
                               void* rowCallbackData);
// Writes a zero-terminated folder into buffer; 1 on success.
typedef int32_t (*GetResourceFolderService)(char* buffer, int32_t bufferSize);
// (source, &preparedBitmap, bitsPerPixel, &flags copy, &rowBuffer, 1,
//  conversionValueA, conversionValueB, &conversionInfo): prepares the bitmap
// for row reading and fills the four addressed values; the filter keeps them
// until finishRows and copies the flags back into the request.
typedef int32_t (*PrepareRowsService)(KernelBitmap* source, KernelBitmap** preparedBitmap,
                                      int32_t bitsPerPixel, int32_t* flags, uint8_t** rowBuffer,
                                      int32_t one, int32_t conversionValueA,
                                      int32_t conversionValueB, void** conversionInfo);
// (source, &preparedBitmap, &flags copy, &rowBuffer, &conversionInfo):
// undoes prepareRows and releases what it gave.
typedef int32_t (*FinishRowsService)(KernelBitmap* source, KernelBitmap** preparedBitmap,
                                     int32_t* flags, uint8_t** rowBuffer, void** conversionInfo);
// (source, preparedBitmap, rowBuffer, rowIndex, 1, flags, conversionValueA,
//  conversionValueB, conversionInfo): puts the stored row rowIndex,
// converted to the requested depth, into rowBuffer.
typedef int32_t (*GetRowService)(KernelBitmap* source, KernelBitmap* preparedBitmap,
                                 uint8_t* rowBuffer, int32_t rowIndex, int32_t rowCount,
                                 int32_t flags, int32_t conversionValueA, int32_t conversionValueB,
                                 void* conversionInfo);
// (fileName, bitmap, kernel format code, bits per pixel (0), quality,
//  flag (1 or 0), 0, 0, 0)
typedef int32_t (*SaveFileService)(const char* fileName, KernelBitmap* bitmap, int32_t formatCode,
                                   int32_t bitsPerPixel, int32_t quality, int32_t flag,
                                   int32_t zero1, int32_t zero2, int32_t zero3);
// (address of a global memory handle, bitmap, format code, bits per pixel,
//  quality, address of the byte count, 0)
typedef int32_t (*SaveMemoryService)(void** memoryHandle, KernelBitmap* bitmap, int32_t formatCode,
                                     int32_t bitsPerPixel, int32_t quality, int32_t* byteCount,
                                     int32_t zero);
// Copies the kernel's current save options (17 bytes) into buffer.
typedef int32_t (*GetSaveOptionsService)(void* buffer, int32_t bufferSize);
// Makes an options record current until the next call.
typedef int32_t (*SetSaveOptionsService)(const void* options);
PDFFILTER_EXTERN_C_END

#pragma pack(push, 1)

// Embedded at +0x08c of FileInfoRequest and at +0x0d0 of LoadRequest.
struct RenderOptions {
    int32_t noFontPath;        // +0x00 load only: nonzero = no font path for the interpreter
    int32_t xResolution;       // +0x04 dots per inch
    int32_t yResolution;       // +0x08 dots per inch, vertically
    int32_t bitsPerPixel;      // +0x0c information only: requested depth, 0 = filter chooses
    int32_t textAlphaBits;     // +0x10 load only: anti-aliasing bits for text
    int32_t graphicsAlphaBits; // +0x14 load only: the same for graphics
    char password[64];         // +0x18 zero-terminated PDF password, empty = none
    int32_t renderFlags;       // +0x58 written: bit 0 set for PDF files
};

struct FileInfo {
    uint8_t kernel00[0x04];
    int32_t format; // +0x04 written: 146 PDF, 222 PostScript, 16 EPS
    uint8_t kernel08[0x18 - 0x08];
    // A page whose bitmap cannot be had (pixel or byte size past the 32-bit
    // fields) is refused with -13; width and height then hold its pixel size
    // (each capped at INT32_MAX) and imageSize is 0, so that the caller can
    // say what was refused.
    int32_t width;        // +0x18 written: pixel width of the page
    int32_t height;       // +0x1c written: pixel height of the page
    int32_t bitsPerPixel; // +0x20 written: 1, 4, 8, 24 or the requested depth
    uint8_t kernel24[0x28 - 0x24];
    int32_t imageSize; // +0x28 written: bytes per line (32-bit aligned) times height
    uint8_t kernel2c[0x40 - 0x2c];
    int32_t word40; // +0x40 written: always 4 (its meaning is the kernel's)
    uint8_t kernel44[0x48 - 0x44];
    int32_t pageNumber;  // +0x48 written: the page described, 1-based
    int32_t totalPages;  // +0x4c written: pages in the file
    int32_t xResolution; // +0x50 written: copied from the request
    int32_t yResolution; // +0x54 written: copied from the request
    int32_t
        infoFlags; // +0x58 read: exactly kInfoFlagAcceptAsPostScript = unknown data is PostScript
    uint8_t kernel5c[0x80 - 0x5c];
};

struct FileOptions {
    uint8_t kernel00[0x0c];
    int32_t flags; // +0x0c save only: kSaveOption* bits
    uint8_t kernel10[0x14 - 0x10];
    int32_t pageNumber; // +0x14 1-based page; -1 appends when saving. Written back after clamping.
    uint8_t kernel18[0x20 - 0x18];
};

struct FileInfoRequest {
    const char* fileName; // +0x000 a name with none of "/", ":", "\\" is input the kernel redirects
    int32_t fileHandle;   // +0x004 kernel handle open for reading; the filter does not close it
    FileInfo* fileInfo;   // +0x008 record to fill
    uint8_t kernel00c[0x08c - 0x00c];
    RenderOptions options; // +0x08c resolution, depth and password of the description
    uint8_t kernel0e8[0x27c - 0x0e8];
    FileOptions* fileOptions; // +0x27c pageNumber is the page to describe; written back clamped
};

// The record that loadSettings points to; only one word matters here.
struct LoadSettings {
    uint8_t kernel000[0x488];
    int32_t flags; // +0x488 kLoadSettingForbidLoad refuses the load
};

struct LoadRequest {
    const char* fileName; // +0x000 null fails the load with -8
    KernelBitmap* bitmap; // +0x004 receives the page; sized by the kernel beforehand
    uint8_t kernel008[0x00c - 0x008];
    RowCallback rowCallback; // +0x00c takes each row of the page, bottom row first
    void* rowCallbackData;   // +0x010 passed through as the last argument of rowCallback
    uint8_t kernel014[0x058 - 0x014];
    FileInfo* fileInfo;         // +0x058 as filled by fltInfo
    LoadSettings* loadSettings; // +0x05c the kernel's settings; may forbid the load
    uint8_t kernel060[0x0d0 - 0x060];
    RenderOptions options; // +0x0d0 resolution, anti-aliasing, password, font path
    uint8_t kernel12c[0x71c - 0x12c];
    FileOptions* fileOptions; // +0x71c pageNumber is the page to render
    uint8_t kernel720[0x724 - 0x720];
    GetResourceFolderService getResourceFolder; // +0x724 the interpreter's resource folder
};

struct SaveRequest {
    const char* fileName; // +0x000 target file
    KernelBitmap* bitmap; // +0x004 the page to save; the filter only reads it
    int32_t bitsPerPixel; // +0x008 depth to write
    int32_t format;       // +0x00c kernel format code of the PDF variant
    int32_t flags;        // +0x010 kSaveFlag* bits; the row services may rewrite it
    int32_t
        conversionValueA; // +0x014 host conversion choice, passed through (kernel/row_services.h)
    int32_t conversionValueB; // +0x018 the same, passed through
    int32_t qualityFactor;    // +0x01c passed to saveFile, saveMemory and the compression library
    uint8_t kernel020[0x69e - 0x020];
    PrepareRowsService prepareRows; // +0x69e prepares the bitmap for row reading
    FinishRowsService finishRows;   // +0x6a2 undoes prepareRows
    GetRowService getRow;           // +0x6a6 one converted row
    uint8_t kernel6aa[0x6ae - 0x6aa];
    SaveFileService saveFile; // +0x6ae the kernel's coder into a named file
    uint8_t kernel6b2[0x782 - 0x6b2];
    char userPassword[255];   // +0x782 zero-terminated, empty = none
    char ownerPassword[255];  // +0x881 zero-terminated, empty = none
    int32_t use128BitKey;     // +0x980 nonzero = 128-bit key, else 40-bit
    int32_t permissions;      // +0x984 standard security handler bits (0xFFFFF0C0 is ORed in)
    FileOptions* saveOptions; // +0x988 page mode (kSaveOption*), pageNumber; never null
    uint8_t kernel98c[0x998 - 0x98c];
    SaveMemoryService saveMemory; // +0x998 the kernel's coder into a memory block
    uint8_t kernel99c[0x103f - 0x99c];
    GetSaveOptionsService getSaveOptions; // +0x103f reads the kernel's save options
    SetSaveOptionsService setSaveOptions; // +0x1043 sets them
};

struct DeleteRequest {
    const char* fileName; // +0x000 a PDF this filter wrote
    int32_t pageNumber;   // +0x004 1-based; out of range deletes the last page
};

// The kernel's bitmap record, 164 bytes in both builds. The public fields
// are at their fixed offsets; the kernel stand-in keeps its private
// fields (pixel storage, palette) in the rest.
struct KernelBitmap {
    PDFFILTER_ANONYMOUS_UNION {
        uint8_t* pixels; // +0x00 kernel private: stored rows
        uint64_t pixelsWide;
    };
    uint32_t kernelMagic; // +0x08 kernel private: marks a live record
    int32_t width;        // +0x0c pixels per row
    int32_t height;       // +0x10 rows
    int32_t bitsPerPixel; // +0x14 1, 4, 8, 16, 24 or 32
    int32_t bytesPerLine; // +0x18 bytes per stored row, a multiple of 4
    int32_t colorCount;   // +0x1c kernel private: palette entries in use
    int32_t kernelFlags;  // +0x20 kernel private
    uint8_t kernel24[0x30 - 0x24];
    int32_t rowOrder; // +0x30 1 = first stored row is the top row
    uint8_t kernel34[0x48 - 0x34];
    int32_t xResolution; // +0x48 dots per inch; saving takes 0 as 150 and writes 150 back
    int32_t yResolution; // +0x4c the same, vertically
    PDFFILTER_ANONYMOUS_UNION {
        uint8_t* palette; // +0x50 kernel private: 256 entries of blue, green, red, 0
        uint64_t paletteWide;
    };
    uint8_t kernel58[0xa4 - 0x58];
};

#pragma pack(pop)

PDFFILTER_CONSTANT(kKernelBitmapRecordSize, 164)
PDFFILTER_STATIC_ASSERT(sizeof(KernelBitmap) == kKernelBitmapRecordSize);
PDFFILTER_STATIC_ASSERT(sizeof(RenderOptions) == 0x5c);
PDFFILTER_STATIC_ASSERT(sizeof(FileInfo) == 0x80);

#if UINTPTR_MAX == 0xFFFFFFFFu
// The 32-bit build: every offset, exactly.
PDFFILTER_STATIC_ASSERT(offsetof(FileInfoRequest, fileName) == 0x000);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfoRequest, fileHandle) == 0x004);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfoRequest, fileInfo) == 0x008);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfoRequest, options) == 0x08c);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfoRequest, fileOptions) == 0x27c);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, noFontPath) == 0x00);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, xResolution) == 0x04);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, yResolution) == 0x08);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, bitsPerPixel) == 0x0c);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, textAlphaBits) == 0x10);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, graphicsAlphaBits) == 0x14);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, password) == 0x18);
PDFFILTER_STATIC_ASSERT(offsetof(RenderOptions, renderFlags) == 0x58);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, format) == 0x04);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, width) == 0x18);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, height) == 0x1c);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, bitsPerPixel) == 0x20);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, imageSize) == 0x28);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, word40) == 0x40);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, pageNumber) == 0x48);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, totalPages) == 0x4c);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, xResolution) == 0x50);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, yResolution) == 0x54);
PDFFILTER_STATIC_ASSERT(offsetof(FileInfo, infoFlags) == 0x58);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, fileName) == 0x000);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, bitmap) == 0x004);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, rowCallback) == 0x00c);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, rowCallbackData) == 0x010);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, fileInfo) == 0x058);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, loadSettings) == 0x05c);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, options) == 0x0d0);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, fileOptions) == 0x71c);
PDFFILTER_STATIC_ASSERT(offsetof(LoadRequest, getResourceFolder) == 0x724);
PDFFILTER_STATIC_ASSERT(offsetof(LoadSettings, flags) == 0x488);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, fileName) == 0x000);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, bitmap) == 0x004);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, bitsPerPixel) == 0x008);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, format) == 0x00c);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, flags) == 0x010);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, conversionValueA) == 0x014);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, conversionValueB) == 0x018);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, qualityFactor) == 0x01c);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, prepareRows) == 0x69e);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, finishRows) == 0x6a2);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, getRow) == 0x6a6);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, saveFile) == 0x6ae);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, userPassword) == 0x782);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, ownerPassword) == 0x881);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, use128BitKey) == 0x980);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, permissions) == 0x984);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, saveOptions) == 0x988);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, saveMemory) == 0x998);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, getSaveOptions) == 0x103f);
PDFFILTER_STATIC_ASSERT(offsetof(SaveRequest, setSaveOptions) == 0x1043);
PDFFILTER_STATIC_ASSERT(offsetof(FileOptions, flags) == 0x0c);
PDFFILTER_STATIC_ASSERT(offsetof(FileOptions, pageNumber) == 0x14);
PDFFILTER_STATIC_ASSERT(offsetof(DeleteRequest, fileName) == 0x000);
PDFFILTER_STATIC_ASSERT(offsetof(DeleteRequest, pageNumber) == 0x004);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, width) == 0x0c);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, height) == 0x10);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, bitsPerPixel) == 0x14);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, bytesPerLine) == 0x18);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, rowOrder) == 0x30);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, xResolution) == 0x48);
PDFFILTER_STATIC_ASSERT(offsetof(KernelBitmap, yResolution) == 0x4c);
#endif

// FileInfo format codes.
PDFFILTER_CONSTANT(kFormatPdf, 146)
PDFFILTER_CONSTANT(kFormatPostScript, 222)
PDFFILTER_CONSTANT(kFormatEps, 16)

// FileInfo, RenderOptions and LoadSettings flags.
PDFFILTER_CONSTANT(kInfoFlagAcceptAsPostScript, 0x40000000)
PDFFILTER_CONSTANT(kRenderFlagFixedMedia, 0x01)
PDFFILTER_CONSTANT(kRenderFlagNoCieColor, 0x10)
PDFFILTER_CONSTANT(kLoadSettingForbidLoad, 0x20000000)

// Row flags of rowCallback.
PDFFILTER_CONSTANT(kRowFlagEveryRow, 3)
PDFFILTER_CONSTANT(kRowFlagFirstRow, 4)
PDFFILTER_CONSTANT(kRowFlagLastRow, 8)
PDFFILTER_CONSTANT(kRowCallbackStop, -29)

// SaveRequest flags and FileOptions flags (save path).
PDFFILTER_CONSTANT(kSaveFlagAppend, 0x4)
PDFFILTER_CONSTANT(kSaveFlagNativeBgr, 0x1000)
PDFFILTER_CONSTANT(kSaveOptionReplace, 0x400)
PDFFILTER_CONSTANT(kSaveOptionInsert, 0x800)
PDFFILTER_CONSTANT(kSaveOptionTextMask, 0x300000)
PDFFILTER_CONSTANT(kSaveOptionAscii85, 0x100000)
PDFFILTER_CONSTANT(kSaveOptionAsciiHex, 0x200000)
PDFFILTER_CONSTANT(kSaveOptionPagePoints, 0x1000000)
PDFFILTER_CONSTANT(kSaveOptionKernelCompress, 0x20000000)
PDFFILTER_CONSTANT(kPageAppend, -1)

// Export numbers of the four entry points. ELF has no ordinals; the numbers
// are kept for hosts that map them.
PDFFILTER_CONSTANT(kExportFltInfo, 100)
PDFFILTER_CONSTANT(kExportFltLoad, 101)
PDFFILTER_CONSTANT(kExportFltSave, 102)
PDFFILTER_CONSTANT(kExportFltDeletePage, 103)

// The entry points of libpdffilter.so. Each gives a result code
// (pdffilter/result_codes.h; pdffilterResultText gives its words), 1 on
// success; no exception leaves them. The host owns every record and buffer
// it passes, before and after the call: the filter keeps no pointer into
// them, and releases whatever it made for the call before it returns. Each
// may be called on any thread; per-thread state lives until the thread ends.
PDFFILTER_EXTERN_C_BEGIN
// Describes one page of a PDF, PostScript or EPS file. Reads fileName,
// fileHandle (a kernel handle open for reading, which the filter seeks but
// does not close), options (resolution; bitsPerPixel 0 lets the filter
// choose; password) and fileOptions->pageNumber; fills *fileInfo and writes
// the clamped page back. Gives 1, kResultNotOurFormat (-9) for other files,
// kResultReadFailed (-7), kResultInvalidRequest (-13) for a page whose
// bitmap would be too large, the password codes (-721, -722), -728 for a
// PDF that does not open.
int32_t fltInfo(FileInfoRequest* request);
// Renders the page fileOptions->pageNumber of fileName into bitmap, which
// the host made beforehand at exactly fileInfo->width x height and
// bitsPerPixel, with the FileInfo that fltInfo filled for that page. Rows
// go through rowCallback, bottom row first; a callback result of
// kRowCallbackStop (-29) ends the rendering and is given back. Gives 1,
// -8 for no fileName, -16 when loadSettings forbid the load, -10 when the
// file does not open, -9 for a file this filter does not read, -408 or -729
// when the interpreter cannot be had, -1 or -728 when the rendering fails
// (fltLastMessage says why).
int32_t fltLoad(LoadRequest* request);
// Writes bitmap as the page of an image-only PDF in the variant format and
// bitsPerPixel ask for (pdffilter/format_codes.h): a new file, or an
// incremental update of a file this filter wrote when flags carry
// kSaveFlagAppend or saveOptions->flags kSaveOptionInsert or
// kSaveOptionReplace. Rows come from prepareRows, getRow and finishRows;
// fax, JPEG, JBIG2 and LZW data from the companions or, with
// kSaveOptionKernelCompress, from saveFile and saveMemory. Passwords turn on
// encryption. Gives 1, -13 for a format and depth that do not go together
// or a page outside the file, -14 when the target cannot be created, -5 for
// a short write (the file keeps its bytes), -727 for a target this filter
// did not write, -721 or -722 for an encrypted target and its passwords.
int32_t fltSave(SaveRequest* request);
// Removes page pageNumber (below 1 or past the end: the last page) from
// fileName, a PDF this filter wrote, by an incremental update. Gives 1,
// -13 for the only page of a file, -727 for another file (left as it was),
// -14 when it cannot be opened for writing, -7 for a failed read, -5 for a
// short write (the file keeps its bytes).
int32_t fltDeletePage(DeleteRequest* request);
PDFFILTER_EXTERN_C_END

#endif
