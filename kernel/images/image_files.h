// SPDX-License-Identifier: AGPL-3.0-or-later
// Image files for the host: reading PNG, PNM (P4, P5, P6), TIFF, JPEG, GIF
// and WebP into kernel bitmaps, and writing bitmaps as PNG, PNM, TIFF and
// JPEG files. The type comes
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
    ImageFileGif = 5,  // read only
    ImageFileWebp = 6, // read only
};

extern "C" {

// kernelImageRead, kernelImageReadPage and kernelImageReadNoted: see
// pdffilter/kernel.h.
int32_t kernelImageRead(const char* path, KernelBitmap* bitmap);
int32_t kernelImageReadPage(const char* path, int32_t page, KernelBitmap* bitmap);
int32_t kernelImageReadNoted(const char* path, int32_t page, KernelBitmap* bitmap, int32_t* notes);

// The pages of an image file into *pages: the directories of a TIFF file,
// the frames of a GIF file, 1 for the other types. Gives 1, kResultCannotOpen, or
// kResultNotOurFormat for a file of no type that kernelImageRead takes.
int32_t kernelImagePageCount(const char* path, int32_t* pages);

// The orientation tag of an image file, 1 to 8 (see pdffilter/kernel.h).
int32_t kernelImageOrientation(const char* path);

// The type of the file's content; ImageFileUnknown for files of no type
// that kernelImageRead takes, and for files that cannot be opened.
ImageFileType kernelImageTypeOfContent(const char* path);

// What a file is that kernelImageRead does not take, in a few words for
// messages: "a BMP image", "a PDF document", "a PostScript file", "text", "an empty file",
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
