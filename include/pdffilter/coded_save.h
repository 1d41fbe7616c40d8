// SPDX-License-Identifier: AGPL-3.0-or-later
/* fltSaveCoded: an extension beside fltSave that saves an image a host
 * already has in coded form (today a JPEG file) as a page, its bytes taken
 * as they are for the page's image stream: no decoding, no loss. The file
 * written is byte for byte what fltSave would write had its JPEG coder
 * produced those bytes: the same new-file layout, the same incremental
 * updates (append, insert, replace), the same encryption and the same
 * failure rules.
 *
 * The image dictionary takes the width, height, components and bits of the
 * JPEG's frame header: /DeviceGray, /DeviceRGB, or /DeviceCMYK (with
 * /Decode [1 0 1 0 1 0 1 0] when an Adobe marker says the samples are
 * inverted, as Adobe's CMYK files have them). Baseline, extended and
 * progressive Huffman-coded JPEGs of 8 bits are taken; any other (12-bit,
 * arithmetic coding, lossless, hierarchical, or a height given only after
 * the first scan) gives kResultNotOurFormat, and the host decodes the image
 * and calls fltSave instead. */
#ifndef PDFFILTER_CODED_SAVE_H
#define PDFFILTER_CODED_SAVE_H

#include <pdffilter/records.h>

#include <stdint.h>

/* CodedImage coding: a whole JPEG file, from its SOI marker on. */
PDFFILTER_CONSTANT(kCodedImageJpeg, 1)

typedef struct CodedImage {
    uint32_t size;        /* sizeof(CodedImage) of the host's build */
    int32_t coding;       /* kCodedImageJpeg */
    const uint8_t* bytes; /* the coded image; the host keeps it for the call */
    uint32_t byteCount;
    /* Dots per inch of the page (the page size follows them exactly as for
     * a bitmap's resolution in fltSave); 0 counts as 150. */
    int32_t xResolution;
    int32_t yResolution;
} CodedImage;

PDFFILTER_EXTERN_C_BEGIN
/* Saves image as a page. request is filled as for fltSave, but for the
 * bitmap and its services: fileName, saveOptions (page number, page mode,
 * text encoding, kSaveOptionPagePoints), format (one of the JPEG kinds:
 * kSaveFormatJpeg, kSaveFormatJpeg1 or kSaveFormatJpeg2; the coded bytes
 * are kept whichever is named), passwords, use128BitKey and permissions.
 * bitmap, bitsPerPixel, the row services and the save services are not
 * read; bitsPerPixel is set to 8 for a gray image and to 24 otherwise.
 * Gives 1, kResultNotOurFormat for a coded image the page cannot carry as
 * it is (see above), kResultInvalidRequest for a missing record or field
 * or a size that does not match, or what fltSave gives for the same
 * failure. */
int32_t fltSaveCoded(SaveRequest* request, const CodedImage* image);
PDFFILTER_EXTERN_C_END

#endif
