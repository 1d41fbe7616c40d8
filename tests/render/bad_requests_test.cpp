// SPDX-License-Identifier: AGPL-3.0-or-later
// Load requests whose rows cannot be delivered are refused before the
// interpreter starts: a stride longer than the row, a bitmap of another
// depth than the request's, no row callback; and so are 2 and 7 bits, whose
// rows (1 and 4 bits) are shorter than their bitmaps' rows. 12 bits goes to
// the interpreter as it is, which refuses it with the 24-bit layout of its
// rows. A bitmap smaller than the page receives its lower left part. The
// information request keeps the depth asked for.
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/last_message.h>
#include <pdffilter/pdffilter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct Delivered {
    int32_t rows = 0;
    int32_t stride = 0;
};

int32_t countRow(FileInfo*, KernelBitmap* bitmap, uint8_t* row, int32_t, int32_t, int32_t,
                 void* data) {
    auto* delivered = static_cast<Delivered*>(data);
    // As a kernel stores a row: bytesPerLine bytes of it.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < bitmap->bytesPerLine; ++i) {
        sum = static_cast<uint8_t>(sum + row[i]);
    }
    ++delivered->rows;
    return 1;
}

struct BadRequest {
    const char* name;
    int32_t requestDepth; // the FileInfo's bitsPerPixel
    int32_t bitmapDepth;
    int32_t width; // of the bitmap; the page is 40 x 30 pixels
    int32_t height;
    int32_t extraStride; // bytes past the aligned row
    bool rowCallback;
    int32_t expected;
    int32_t expectedRows;
    int32_t alphaBits = 4;
    int32_t pageNumber = 1;            // of the FileInfo
    const char* messagePart = nullptr; // what fltLastMessage holds
    bool missingResources = false;     // the kernel names a folder that does not exist
};

int32_t missingResourceFolder(char* buffer, int32_t size) {
    std::snprintf(buffer, static_cast<size_t>(size), "/nonexistent/interpreter");
    return 1;
}

TEST(BadLoadRequests, AreRefusedBeforeTheInterpreterStartsOrServed) {
    ScratchFolder folder;
    const std::string path = folder.file("page.pdf");
    rendertest::PdfPage page;
    page.mediaBox = "0 0 40 30";
    page.content = "0 0 1 rg 0 0 20 15 re f";
    writeFile(path, rendertest::makePdf({page}));
    const BadRequest cases[] = {
        {"stride past the row", 24, 24, 40, 30, 4, true, kResultInvalidRequest.code(), 0},
        {"bitmap of another depth", 24, 8, 40, 30, 0, true, kResultInvalidRequest.code(), 0},
        {"no row callback", 24, 24, 40, 30, 0, false, kResultInvalidRequest.code(), 0},
        {"smaller bitmap", 24, 24, 20, 10, 0, true, kResultOk.code(), 10},
        // 1-bit and 4-bit rows: shorter than these bitmaps' rows.
        {"2 bits", 2, 2, 40, 30, 0, true, kResultInvalidRequest.code(), 0},
        {"7 bits", 7, 7, 40, 30, 0, true, kResultInvalidRequest.code(), 0},
        // 24-bit rows, longer than the bitmap's: the interpreter refuses
        // BitsPerPixel 12 with that format.
        {"12 bits", 12, 12, 40, 30, 0, true, kResultNoInterpreter.code(), 0},
        {"24 bits", 24, 24, 40, 30, 0, true, kResultOk.code(), 30},
        // The interpreter's own refusals: the result of an instance that
        // cannot be initialised, its words in the message.
        {"alpha bits 0", 24, 24, 40, 30, 0, true, kResultNoInterpreter.code(), 0, 0, 1,
         "rangecheck"},
        {"alpha bits 3", 24, 24, 40, 30, 0, true, kResultNoInterpreter.code(), 0, 3, 1,
         "rangecheck"},
        // A page past the end draws nothing: the run failed (the erased
        // device still reaches the bitmap as the instance stops).
        {"page past the end", 24, 24, 40, 30, 0, true, kResultDamaged.code(), 30, 4, 5,
         "FirstPage"},
        // A folder from the kernel that does not exist: the instance
        // fails as it is set up, after its device was opened (whose blank
        // raster the stop still delivers).
        {"no resource folder", 24, 24, 40, 30, 0, true, kResultNoInterpreter.code(), 30, 4, 1,
         "GenericResourceDir", true},
    };
    for (const BadRequest& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t stride = (c.width * c.bitmapDepth + 31) / 32 * 4 + c.extraStride;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * c.height);
        KernelBitmap bitmap{};
        bitmap.pixels = pixels.data();
        bitmap.width = c.width;
        bitmap.height = c.height;
        bitmap.bitsPerPixel = c.bitmapDepth;
        bitmap.bytesPerLine = stride;
        FileInfo info{};
        info.format = kFormatPdf;
        info.width = 40;
        info.height = 30;
        info.bitsPerPixel = c.requestDepth;
        info.pageNumber = c.pageNumber;
        info.totalPages = 1;
        FileOptions options{};
        options.pageNumber = 1;
        Delivered delivered;
        auto request = std::make_unique<LoadRequest>();
        std::memset(request.get(), 0, sizeof *request);
        request->fileName = path.c_str();
        request->bitmap = &bitmap;
        kernelFillLoadServices(request.get());
        request->rowCallback = c.rowCallback ? countRow : nullptr;
        if (c.missingResources) {
            request->getResourceFolder = missingResourceFolder;
        }
        request->rowCallbackData = &delivered;
        request->fileInfo = &info;
        request->fileOptions = &options;
        request->options.xResolution = 72;
        request->options.yResolution = 72;
        request->options.textAlphaBits = c.alphaBits;
        request->options.graphicsAlphaBits = c.alphaBits;
        EXPECT_EQ(fltLoad(request.get()), c.expected);
        EXPECT_EQ(delivered.rows, c.expectedRows);
        if (c.expected == kResultNoInterpreter && c.messagePart == nullptr) {
            // 12 bits: the interpreter's own words, for the host to show.
            char message[512];
            EXPECT_GT(fltLastMessage(message, sizeof message), 0);
            EXPECT_NE(std::strstr(message, "rangecheck"), nullptr) << message;
        }
        if (c.messagePart != nullptr) {
            char message[512];
            EXPECT_GT(fltLastMessage(message, sizeof message), 0);
            EXPECT_NE(std::strstr(message, c.messagePart), nullptr) << message;
        }
    }
    EXPECT_EQ(kernelOpenHandles(), 0);
}

// fltInfo gives the depth asked for, whatever it is.
TEST(BadInfoRequests, TheRequestedDepthIsKept) {
    ScratchFolder folder;
    const std::string path = folder.file("page.pdf");
    rendertest::PdfPage page;
    page.mediaBox = "0 0 40 30";
    writeFile(path, rendertest::makePdf({page}));
    for (const int32_t depth : {2, 7, 12}) {
        FileInfo info{};
        FileOptions options{};
        options.pageNumber = 1;
        auto request = std::make_unique<FileInfoRequest>();
        std::memset(request.get(), 0, sizeof *request);
        request->fileName = path.c_str();
        request->fileHandle =
            kernelFileOpen(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        request->fileInfo = &info;
        request->options.xResolution = 72;
        request->options.yResolution = 72;
        request->options.bitsPerPixel = depth;
        request->fileOptions = &options;
        EXPECT_EQ(fltInfo(request.get()), kResultOk);
        kernelFileClose(request->fileHandle);
        EXPECT_EQ(info.bitsPerPixel, depth);
        EXPECT_EQ(info.imageSize, (40 * depth + 31) / 32 * 4 * 30);
    }
}

} // namespace
