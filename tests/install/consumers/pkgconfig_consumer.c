/* SPDX-License-Identifier: AGPL-3.0-or-later */
/* Built with "pkg-config --cflags --libs pdffilter" only: saves a 1-bit
 * checkerboard as a fax-coded page of a new PDF.
 * Usage: pkgconfig-consumer OUT.pdf */
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Draws a small bitmap, hands it to fltSave through a zeroed request and turns the result into the
   exit status. The services are filled in before the save, and the bitmap and options must stay
   alive until it returns because the request holds pointers to them. */
int main(int argc, char** argv) {
    KernelBitmap bitmap;
    FileOptions options;
    SaveRequest* request;
    int32_t result;
    if (argc != 2 || kernelBitmapCreate(&bitmap, 64, 48, 1, 1) < 1) {
        return 2;
    }
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            /* The squares are 8 pixels wide: x = 8, y = 0 gives 1 + 0, which is odd and sets the
               pixel. */
            kernelBitmapSetPixel(&bitmap, x, y, ((x / 8 + y / 8) % 2) != 0);
        }
    }
    bitmap.xResolution = 72;
    bitmap.yResolution = 72;
    request = calloc(1, sizeof *request);
    if (request == NULL) {
        return 1;
    }
    memset(&options, 0, sizeof options);
    options.pageNumber = 1;
    request->fileName = argv[1];
    request->bitmap = &bitmap;
    request->bitsPerPixel = 1;
    request->format = kSaveFormatFaxG4;
    request->saveOptions = &options;
    kernelFillRowServices(request);
    kernelFillSaveServices(request);
    result = fltSave(request);
    free(request);
    kernelBitmapFree(&bitmap);
    printf("fltSave: %d\n", (int)result);
    return result == PDFFILTER_RESULT_OK ? 0 : 1;
}
