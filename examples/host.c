/* SPDX-License-Identifier: AGPL-3.0-or-later */
/* A small host in C: draws a bitmap and saves it as the page of a new PDF,
 * describes that PDF, and renders its page back into a PNG file, all through
 * the filter's entry points and the imaging kernel stand-in.
 * Usage: pdffilter-example-host OUT.pdf OUT.png */
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each step's result goes through report, and the first one below 1 ends the program with exit
   code 1; a wrong argument count gives 2. drawPicture hands its bitmap to main, which frees it
   once the save attempt is over. The same info and options records then pass from describe to
   render, so fltInfo has to succeed before render can size its own bitmap. */
enum { kWidth = 200, kHeight = 100, kDpi = 72 };

/* Zero counts as a failure just like the negative codes, because success starts at 1. */
static int report(const char* step, int32_t result) {
    if (result < 1) {
        fprintf(stderr, "pdffilter-example-host: %s failed (%d)\n", step, (int)result);
    }
    return result >= 1;
}

/* A 24-bit picture: a red-to-blue ramp with a black frame. */
static int32_t drawPicture(KernelBitmap* bitmap) {
    int32_t result = kernelBitmapCreate(bitmap, kWidth, kHeight, 24, 1);
    if (result < 1) {
        return result;
    }
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int frame = x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4;
            /* Integer division maps x from 0 to 199 onto red 0 to 255: x = 100 gives red 128 and
               blue 127. The frame hides four columns on each side, so the visible ramp runs from
               red 5 to 249. */
            const uint32_t red = (uint32_t)(255 * x / (kWidth - 1));
            kernelBitmapSetPixel(bitmap, x, y, frame ? 0 : red << 16 | (255 - red));
        }
    }
    bitmap->xResolution = kDpi;
    bitmap->yResolution = kDpi;
    return 1;
}

static int32_t savePage(const char* pdf, KernelBitmap* bitmap) {
    /* The request is the kernel's record of over 4 KiB; unused parts stay 0. */
    SaveRequest* request = calloc(1, sizeof *request);
    FileOptions options;
    if (request == NULL) {
        return PDFFILTER_RESULT_NO_MEMORY;
    }
    memset(&options, 0, sizeof options);
    options.pageNumber = 1;
    request->fileName = pdf;
    request->bitmap = bitmap;
    request->bitsPerPixel = 24;
    request->format = kSaveFormatLzw;
    /* The request only borrows this local record, so it must not outlive the function. */
    request->saveOptions = &options;
    kernelFillRowServices(request);
    kernelFillSaveServices(request);
    const int32_t result = fltSave(request);
    free(request);
    return result;
}

static int32_t describe(const char* pdf, FileInfo* info, FileOptions* options) {
    FileInfoRequest request;
    const int32_t handle = kernelFileOpen(pdf, kKernelOpenReadOnly, kKernelPermissionRead);
    if (handle == kKernelNoHandle) {
        return PDFFILTER_RESULT_CANNOT_OPEN;
    }
    memset(&request, 0, sizeof request);
    request.fileName = pdf;
    request.fileHandle = handle;
    request.fileInfo = info;
    request.fileOptions = options;
    request.options.xResolution = kDpi;
    request.options.yResolution = kDpi;
    const int32_t result = fltInfo(&request);
    /* The handle belongs to this function, so it is closed whether or not fltInfo succeeded. */
    kernelFileClose(handle);
    return result;
}

static int32_t render(const char* pdf, FileInfo* info, FileOptions* options, const char* png) {
    KernelBitmap page;
    LoadRequest request;
    int32_t result = kernelBitmapCreate(&page, info->width, info->height, info->bitsPerPixel, 1);
    if (result < 1) {
        return result;
    }
    memset(&request, 0, sizeof request);
    request.fileName = pdf;
    request.bitmap = &page;
    request.fileInfo = info;
    request.fileOptions = options;
    /* The resolution has to match the one in describe, since the bitmap was sized from the pixel
       width and height reported for it. */
    request.options.xResolution = kDpi;
    request.options.yResolution = kDpi;
    /* 1: no anti-aliasing, the page as the interpreter's raster devices draw it. */
    request.options.textAlphaBits = 1;
    request.options.graphicsAlphaBits = 1;
    kernelFillLoadServices(&request);
    result = fltLoad(&request);
    /* A failed load writes no PNG; after a good one, the result of the write becomes the result of
       the whole step. */
    if (result >= 1) {
        result = kernelImageWrite(png, &page);
    }
    kernelBitmapFree(&page);
    return result;
}

int main(int argc, char** argv) {
    KernelBitmap picture;
    FileInfo info;
    FileOptions options;
    if (argc != 3) {
        fputs("usage: pdffilter-example-host OUT.pdf OUT.png\n", stderr);
        return 2;
    }
    /* fltInfo also reads infoFlags from this record, so it must not start with leftover stack
       contents. */
    memset(&info, 0, sizeof info);
    memset(&options, 0, sizeof options);
    options.pageNumber = 1;
    if (!report("drawing", drawPicture(&picture))) {
        return 1;
    }
    /* The outcome is kept in a variable so that the picture is freed before either exit path. */
    const int saved = report("fltSave", savePage(argv[1], &picture));
    kernelBitmapFree(&picture);
    if (!saved || !report("fltInfo", describe(argv[1], &info, &options))) {
        return 1;
    }
    printf("%s: %d page(s), page 1 is %d x %d pixels at %d dpi, %d bits per pixel\n", argv[1],
           (int)info.totalPages, (int)info.width, (int)info.height, kDpi, (int)info.bitsPerPixel);
    if (!report("fltLoad", render(argv[1], &info, &options, argv[2]))) {
        return 1;
    }
    printf("%s: page 1 rendered\n", argv[2]);
    return 0;
}
