// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel stand-in's side for hosts and tests: creating and reading
// bitmaps, image files, the services a host lends the filter through its
// requests, and serving redirected input from memory.
// These are not services the filter calls (those are in
// pdffilter/kernel_services.h).
//
// C and C++, like pdffilter/records.h. A host links libqvkrn14n.so for
// these and libpdffilter.so for the entry points.
#ifndef PDFFILTER_KERNEL_H
#define PDFFILTER_KERNEL_H

#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <stddef.h>
#include <stdint.h>

PDFFILTER_EXTERN_C_BEGIN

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

// Image files. The type comes from the file's content when reading (PNG,
// PNM P4/P5/P6, TIFF, JPEG, GIF, WebP) and from its name when writing (.png,
// .pbm, .pgm, .ppm, .pnm, .tif, .tiff, .jpg, .jpeg).
// Reads the image into bitmap (a record of kKernelBitmapRecordSize bytes
// holding no live bitmap: it is overwritten; free the result with
// kernelBitmapFree), upright by its orientation tag (TIFF, JPEG Exif):
// bilevel images as 1 bit (palette black, white), palette images of 2
// colours as 1 bit, of up to 16 as 4 bits and of up to 256 as 8 bits, each
// with its own colours, gray as 8 bits with a gray palette, colour as 24
// bits; 16-bit samples are reduced to 8, CMYK is converted to RGB, an alpha
// channel or a transparent colour is composed on white. The resolution
// comes from the file when it has one (with its unit), else 0. Gives 1,
// kResultCannotOpen, kResultNotOurFormat (also for a file that declares a
// picture larger than its data can hold), kResultInvalidRequest for a size
// past kKernelMaxBitmapBytes, kResultNoMemory. On failure the bitmap is
// left empty.
int32_t kernelImageRead(const char* path, KernelBitmap* bitmap);
// kernelImageRead for one page (from 0) of a file that holds several: the
// directories of a TIFF file, the frames of a GIF file, in their order.
// Other types have page 0 only.
int32_t kernelImageReadPage(const char* path, int32_t page, KernelBitmap* bitmap);
// kernelImageReadPage that also tells, in *notes, what reading changed of
// the file's picture: kImageNote... bits, 0 when the bitmap holds the
// picture as the file does.
int32_t kernelImageReadNoted(const char* path, int32_t page, KernelBitmap* bitmap, int32_t* notes);
// The pages of an image file into *pages: the directories of a TIFF file,
// the frames of a GIF file, 1 for the other types. Gives 1,
// kResultCannotOpen, or kResultNotOurFormat for a file of no type that
// kernelImageRead takes.
int32_t kernelImagePageCount(const char* path, int32_t* pages);
// The orientation tag of an image file (1 to 8: TIFF's, or a JPEG file's
// Exif tag); 1 when it has none or cannot be read.
int32_t kernelImageOrientation(const char* path);
// What a JPEG file's header says, without decoding it: its density in dots
// per inch (0 when it names none) and its number of components. Gives 1,
// kResultCannotOpen, or kResultNotOurFormat for a file that is not a
// readable JPEG.
int32_t kernelJpegHeader(const char* path, int32_t* xResolution, int32_t* yResolution,
                         int32_t* components);
// What a file is that kernelImageRead does not take, in a few words for
// messages ("a BMP image", "a PDF document", "text", ...); null for a file
// of a type it takes and for a file that cannot be opened.
const char* kernelImageUnsupportedKind(const char* path);
// Writes the bitmap in the type its name asks for. Gives 1,
// kResultCannotCreate, kResultWriteFailed, kResultInvalidRequest (unknown
// type or an empty bitmap).
int32_t kernelImageWrite(const char* path, const KernelBitmap* bitmap);

// Services a host lends the filter.
// Sets a LoadRequest's rowCallback (kernelLoadRowCallback, which stores each
// delivered row into the request's bitmap), rowCallbackData (null) and
// getResourceFolder (kernelGetResourceFolder, the interpreter's folder).
void kernelFillLoadServices(LoadRequest* request);
int32_t kernelLoadRowCallback(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row,
                              int32_t rowFlags, int32_t rowIndex, int32_t rowCount,
                              void* rowCallbackData);
int32_t kernelGetResourceFolder(char* buffer, int32_t bufferSize);
// Sets a SaveRequest's prepareRows, getRow and finishRows (the rows of the
// request's bitmap at the depth the PDF image needs). The request's
// conversionValueA chooses how rows are reduced: 0 the default reductions,
// kRowConversionGray gray levels at every depth of 8 bits or fewer (an 8-bit
// JPEG page is gray, so it needs this); conversionValueB is 0.
void kernelFillRowServices(SaveRequest* request);
// Sets a SaveRequest's saveFile, saveMemory, getSaveOptions and
// setSaveOptions (the kernel's coders for fax, JPEG, JBIG2 and LZW data).
void kernelFillSaveServices(SaveRequest* request);

PDFFILTER_EXTERN_C_END

// SaveRequest conversionValueA: gray levels at every depth of 8 bits or fewer.
PDFFILTER_CONSTANT(kRowConversionGray, 1)

// kernelImageReadNoted's notes.
// Samples of 16 bits were reduced to 8.
PDFFILTER_CONSTANT(kImageNoteReducedTo8Bits, 1)
// An alpha channel or a transparent colour was composed on white.
PDFFILTER_CONSTANT(kImageNoteTransparencyComposed, 2)
// CMYK samples were converted to RGB.
PDFFILTER_CONSTANT(kImageNoteCmykConverted, 4)
// The picture was turned or mirrored by its orientation tag.
PDFFILTER_CONSTANT(kImageNoteTurnedUpright, 8)

// The largest pixel store a bitmap may have (1 GiB).
PDFFILTER_CONSTANT(kKernelMaxBitmapBytes, 1 << 30)

#endif
