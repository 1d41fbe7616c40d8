// SPDX-License-Identifier: AGPL-3.0-or-later
// Mutated own files through page deletion and through saves that append,
// insert or replace a page, with a write, read or allocation fault of the
// kernel stand-in injected at a chosen point. Nothing may crash; no kernel
// block or handle is left behind; a save reported done gives a file whose
// length stamp matches and whose page tree changed by one page (append,
// insert), by minus one (deletion) or not at all (replace).
//
// A failed call leaves the file byte-identical to the input, so that the
// next update works once the fault is gone.
//
// Input: byte 0 is the operation (fuzz/support/update_operation.h); byte 1
// chooses the fault (bits 0-1: writes, reads, allocations, or none) and the
// page's format (bits 2-4); bytes 2 and 3 (little-endian) are the fault's
// countdown (bytes for writes, calls for reads and allocations); the rest
// is the file.
#include "base/result.h"
#include "fuzz/support/fuzz_files.h"
#include "fuzz/support/own_files.h"
#include "fuzz/support/resident_libraries.h"
#include "fuzz/support/update_operation.h"
#include "kernel/row_services.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

enum Fault { kFaultWrites = 0, kFaultReads = 1, kFaultAllocations = 2, kFaultNone = 3 };

struct PageFormat {
    int32_t format;
    int32_t bitmapBits;
    int32_t width;
    int32_t height;
    int32_t textOption; // kSaveOptionAscii85, kSaveOptionAsciiHex or 0
};
constexpr PageFormat kFormats[] = {
    {kSaveFormatUncompressed, 1, 40, 10, 0},
    {kSaveFormatFaxG4, 1, 64, 64, 0},
    {kSaveFormatLzw, 8, 16, 16, 0},
    {kSaveFormatJpeg, 24, 16, 16, 0},
    {kSaveFormatUncompressed, 8, 16, 16, kSaveOptionAscii85},
    {kSaveFormatUncompressed, 24, 8, 8, kSaveOptionAsciiHex},
    {kSaveFormatFaxG3, 1, 64, 16, 0},
    {kSaveFormatLzw, 24, 12, 12, kSaveOptionAscii85},
};

[[noreturn]] void fail(const char* what, int32_t value) {
    std::fprintf(stderr, "update fault fuzzer: %s (%d)\n", what, value);
    std::abort();
}

int32_t stampOf(const std::string& path) {
    const int32_t handle = kernelFileOpen(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (handle < 0) {
        return 0;
    }
    const Result own = checkOwnHeader(handle);
    const Result result = own.ok() ? checkLengthStamp(handle) : own;
    kernelFileClose(handle);
    return result.code();
}

// Fills the bitmap with a pattern that uses many values.
void fillPattern(KernelBitmap& bitmap) {
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const uint32_t value = static_cast<uint32_t>(x * 7 + y * 13);
            kernelBitmapSetPixel(&bitmap, x, y,
                                 bitmap.bitsPerPixel == 1   ? (x + y) % 3 == 0
                                 : bitmap.bitsPerPixel <= 8 ? value & 0xff
                                                            : value * 0x010307u & 0xffffff);
        }
    }
}

int32_t saveInto(const std::string& path, const fuzzsupport::UpdateOperation& update,
                 const PageFormat& format) {
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, format.width, format.height, format.bitmapBits, 1) != 1) {
        return kResultNoMemory.code();
    }
    fillPattern(bitmap);
    FileOptions options{};
    options.pageNumber = update.pageNumber;
    options.flags = update.flags | format.textOption;
    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof(SaveRequest));
    request->fileName = path.c_str();
    request->bitmap = &bitmap;
    request->format = format.format;
    request->bitsPerPixel = format.bitmapBits;
    request->qualityFactor = 75;
    request->saveOptions = &options;
    std::strcpy(request->ownerPassword, update.ownerPassword);
    kernelFillRowServices(request.get());
    const int32_t result = fltSave(request.get());
    kernelBitmapFree(&bitmap);
    return result;
}

void injectFault(int fault, int64_t countdown) {
    switch (fault) {
    case kFaultWrites:
        kernelFaultWritesAfter(countdown);
        break;
    case kFaultReads:
        kernelFaultReadsAfter(countdown);
        break;
    case kFaultAllocations:
        kernelFaultAllocationsAfter(countdown);
        break;
    default:
        break;
    }
}

void clearFaults() {
    kernelFaultWritesAfter(-1);
    kernelFaultReadsAfter(-1);
    kernelFaultAllocationsAfter(-1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1 << 20)) {
        return 0;
    }
    static const std::string path = fuzzsupport::subfolder("target") + "/target.pdf";
    const std::string& tmp = fuzzsupport::temporaryFolder();
    fuzzsupport::keepCompanionsLoaded();
    const uint8_t* file = data + 4;
    const size_t fileSize = size - 4;
    if (!fuzzsupport::writeBytes(path, file, fileSize)) {
        return 0;
    }
    const int32_t pagesBefore = fuzzsupport::ownFilePageCount(path);
    const fuzzsupport::UpdateOperation update = fuzzsupport::updateOperationOf(data[0]);
    const int fault = data[1] & 3;
    const PageFormat& format = kFormats[(data[1] >> 2) & 7];
    const int64_t countdown = data[2] | data[3] << 8;

    injectFault(fault, countdown);
    int32_t result = 0;
    if (update.deletion) {
        DeleteRequest request{path.c_str(), update.deletedPage};
        result = fltDeletePage(&request);
    } else {
        result = saveInto(path, update, format);
    }
    const int32_t change = update.pageChange;
    clearFaults();

    const std::vector<uint8_t> after = fuzzsupport::readBytes(path);
    const bool identical =
        after.size() == fileSize && std::memcmp(after.data(), file, fileSize) == 0;
    if (result >= 1) {
        if (stampOf(path) != 1) {
            fail("a save reported done left no valid length stamp", result);
        }
        const int32_t pagesAfter = fuzzsupport::ownFilePageCount(path);
        if (pagesBefore < 1 || pagesAfter != pagesBefore + change) {
            fail("page count after a save reported done", pagesAfter);
        }
    } else if (!identical) {
        const bool prefixKept =
            after.size() >= fileSize && std::memcmp(after.data(), file, fileSize) == 0;
        std::fprintf(stderr, "%zu bytes before, %zu after, %s\n", fileSize, after.size(),
                     prefixKept ? "a tail added" : "bytes of the input changed");
        fail("a failed update changed the file", result);
    }
    if (kernelLiveBlocks() != 0 || kernelOpenHandles() != 0) {
        fail("kernel blocks or handles left", static_cast<int32_t>(kernelLiveBlocks()));
    }
    if (fuzzsupport::entryCount(tmp) != 0) {
        fail("a temporary file outlived the call", result);
    }
    return 0;
}
