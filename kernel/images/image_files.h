// Image files for the host: reading PNG, PNM (P4, P5, P6), TIFF and JPEG
// into kernel bitmaps, and writing bitmaps as such files. The type comes
// from the file's name (.png, .pbm, .pgm, .ppm, .pnm, .tif, .tiff, .jpg,
// .jpeg) when writing and from its content when reading.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>

enum ImageFileType : int32_t {
    ImageFileUnknown = 0,
    ImageFilePng = 1,
    ImageFilePnm = 2, // P4 for .pbm, P5 for .pgm, P6 otherwise
    ImageFileTiff = 3,
    ImageFileJpeg = 4,
};

extern "C" {

// Reads the image into bitmap (made with kernelBitmapCreate, rows top
// first): bilevel images as 1 bit (palette black, white), palette images of
// up to 16 colours as 4 bits and of up to 256 as 8 bits, gray as 8 bits with
// a gray palette, colour as 24 bits; an alpha channel is composed on white.
// The resolution comes from the file when it has one, else 0. Gives 1,
// kResultCannotOpen, kResultNotOurFormat for an unknown or damaged file,
// kResultInvalidRequest for a size past kKernelMaxBitmapBytes,
// kResultNoMemory. On failure the bitmap is left empty.
int32_t kernelImageRead(const char* path, KernelBitmap* bitmap);

// kernelImageRead for one page (from 0) of a file that holds several: the
// directories of a TIFF file in their order. Other types have page 0 only.
int32_t kernelImageReadPage(const char* path, int32_t page, KernelBitmap* bitmap);

// The pages of an image file into *pages: the directories of a TIFF file,
// 1 for the other types. Gives 1, kResultCannotOpen, or kResultNotOurFormat
// for a file of no type that kernelImageRead takes.
int32_t kernelImagePageCount(const char* path, int32_t* pages);

// The type of the file's content; ImageFileUnknown for files of no type
// that kernelImageRead takes, and for files that cannot be opened.
ImageFileType kernelImageTypeOfContent(const char* path);

// What a file is that kernelImageRead does not take, in a few words for
// messages: "a GIF image", "a BMP image", "a WebP image", "a CMYK JPEG
// image", "a PDF document", "a PostScript file", "text", "an empty file",
// "a file of unknown kind". Null for a file of a type it takes (which may
// still be damaged) and for a file that cannot be opened.
const char* kernelImageUnsupportedKind(const char* path);

// Writes the bitmap in the type its name asks for. Gives 1,
// kResultCannotCreate, kResultWriteFailed, kResultInvalidRequest (unknown
// type or an empty bitmap).
int32_t kernelImageWrite(const char* path, const KernelBitmap* bitmap);

// The type a file name asks for.
ImageFileType kernelImageTypeOfName(const char* path);

} // extern "C"
