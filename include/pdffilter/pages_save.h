// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSavePages: an extension beside fltSave that writes a new file of many
// pages in one pass. The file holds what a first fltSave and one append per
// further page would give it, object for object: the page of index i (from
// 0) has the seven objects from 4 + 7 * i on (from 5 + 7 * i when the file
// is encrypted), its image is named /Im(i + 1), and the one page tree lists
// the pages in order. It is written as one part (one cross-reference
// table, one trailer), synced once, and takes the target's place only once
// it is complete, so that its size grows with the pages alone, and every
// later fltSave (append, insert, replace) and fltDeletePage takes it as a
// file of this filter's. A sequence of one page gives the bytes that
// fltSave gives for that page as a new file.
//
// The host hands the pages over one at a time, as the filter asks for
// them: a page needs its bitmap (or coded image) only between its openPage
// and its closePage, so that a thousand images need not be in memory at
// once. Pages are asked for in order, each once, unless a coded image is
// refused (below).
#ifndef PDFFILTER_PAGES_SAVE_H
#define PDFFILTER_PAGES_SAVE_H

#include <pdffilter/coded_save.h>
#include <pdffilter/records.h>

#include <stdint.h>

typedef struct PageSequence PageSequence;

PDFFILTER_EXTERN_C_BEGIN
// (host, index, codedRefused, &page, &coded): gives the filter the page of
// index in *page, a request filled as for fltSave of that page, and in
// *coded null, or a coded image for the page as fltSaveCoded takes it (then
// page->format names a JPEG kind, and the bitmap and the row services are
// not read). codedRefused is 1 when the coded image given for this index
// just before cannot be carried as it is (fltSaveCoded would give
// PDFFILTER_RESULT_NOT_OUR_FORMAT): the host then gives the page as a
// bitmap. Both stay the host's, valid until closePage for the index. Gives
// 1, or a result below 1 that ends the save with it.
typedef int32_t (*OpenPageService)(void* host, uint32_t index, int32_t codedRefused,
                                   SaveRequest** page, const CodedImage** coded);
// (host, index): the filter is done with what openPage gave for index (also
// when the save fails); called once for every openPage that gave 1.
typedef void (*ClosePageService)(void* host, uint32_t index);
PDFFILTER_EXTERN_C_END

struct PageSequence {
    uint32_t size;              // sizeof(PageSequence) of the host's build
    uint32_t pageCount;         // the pages of the new file, 1 or more
    OpenPageService openPage;   // required
    ClosePageService closePage; // may be null
    void* host;                 // passed to both services
    // Written: the index of the page whose request, rows or writing failed
    // the save; -1 when the save succeeded or failed for the file as a
    // whole (it could not be created, finished or put in place).
    int32_t failedPage;
};

PDFFILTER_EXTERN_C_BEGIN
// Writes the pages as a new file named by file->fileName, over any file of
// that name. file gives what belongs to the whole file: fileName, the
// passwords, use128BitKey and permissions, as fltSave takes them for a new
// file; nothing else of it is read. Of each page's request everything else
// is read as fltSave reads it (bitmap, bitsPerPixel, format, flags, the
// conversion values, qualityFactor, the row and save services, and of
// saveOptions the text encoding, kSaveOptionPagePoints and
// kSaveOptionKernelCompress), but not its file fields, page number or page
// mode bits. Gives 1; PDFFILTER_RESULT_INVALID_REQUEST for a missing record,
// field or service, a size that does not match, or a pageCount of 0 or one
// whose objects would not fit the file's 32-bit numbers; a result below 1
// of openPage; or what fltSave (fltSaveCoded for a coded page) gives for the
// same failure. A failed save leaves the target as it was and no file
// behind.
int32_t fltSavePages(const SaveRequest* file, PageSequence* pages);
PDFFILTER_EXTERN_C_END

#endif
