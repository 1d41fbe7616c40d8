// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel stand-in's image readers (PNG, PNM, TIFF, JPEG: what the
// command's save reads from users) on arbitrary files. Nothing may crash;
// the result is one kernelImageRead gives; a failure leaves the bitmap
// empty; a picture read has a depth of 1, 4, 8 or 24, every row readable
// as colour, and survives a PNG round trip through the writer and the
// reader with the same pixels; no kernel block is left behind.
//
// Input: the file itself; its content chooses the reader.
#include "base/result.h"
#include "fuzz/support/fuzz_files.h"
#include "kernel/images/image_files.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pictures up to this many pixels take the round trip; larger ones are
// only read, so that the fuzzer keeps its pace.
constexpr int64_t kRoundTripPixels = 1 << 16;

[[noreturn]] void fail(const char* what, int32_t value) {
    std::fprintf(stderr, "image fuzzer: %s (%d)\n", what, value);
    std::abort();
}

bool knownFailure(int32_t result) {
    return result == kResultCannotOpen.code() || result == kResultNotOurFormat.code() ||
           result == kResultInvalidRequest.code() || result == kResultNoMemory.code();
}

bool isEmpty(const KernelBitmap& bitmap) {
    const KernelBitmap empty{};
    return std::memcmp(&bitmap, &empty, sizeof bitmap) == 0;
}

void checkRoundTrip(const KernelBitmap& bitmap, const std::string& folder) {
    const std::string path = folder + "/round-trip.png";
    const int32_t written = kernelImageWrite(path.c_str(), &bitmap);
    if (written != kResultOk.code()) {
        fail("a picture read cannot be written as PNG", written);
    }
    KernelBitmap again{};
    const int32_t read = kernelImageRead(path.c_str(), &again);
    if (read != kResultOk.code() || again.width != bitmap.width || again.height != bitmap.height) {
        fail("the PNG written does not read back", read);
    }
    std::vector<uint8_t> first(static_cast<size_t>(bitmap.width) * 3);
    std::vector<uint8_t> second(first.size());
    for (int32_t y = 0; y < bitmap.height; ++y) {
        if (kernelBitmapRowRgb(&bitmap, y, first.data()) != 1 ||
            kernelBitmapRowRgb(&again, y, second.data()) != 1 || first != second) {
            fail("the PNG round trip changed row", y);
        }
    }
    kernelBitmapFree(&again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) {
        return 0;
    }
    static const std::string folder = fuzzsupport::subfolder("images");
    static const std::string input = folder + "/input";
    if (!fuzzsupport::writeBytes(input, data, size)) {
        return 0;
    }
    KernelBitmap bitmap{};
    const int32_t result = kernelImageRead(input.c_str(), &bitmap);
    if (result < 1) {
        if (!knownFailure(result)) {
            fail("unknown failure", result);
        }
        if (!isEmpty(bitmap)) {
            fail("a failed read left a bitmap", result);
        }
    } else {
        if (result != kResultOk.code()) {
            fail("success other than 1", result);
        }
        const int32_t bits = bitmap.bitsPerPixel;
        if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || bitmap.width < 1 ||
            bitmap.height < 1) {
            fail("depth or size", bits);
        }
        // Every row is read, so that the sanitizer sees each one.
        std::vector<uint8_t> rgb(static_cast<size_t>(bitmap.width) * 3);
        for (int32_t y = 0; y < bitmap.height; ++y) {
            if (kernelBitmapRowRgb(&bitmap, y, rgb.data()) != 1) {
                fail("row unreadable", y);
            }
        }
        if (static_cast<int64_t>(bitmap.width) * bitmap.height <= kRoundTripPixels) {
            checkRoundTrip(bitmap, folder);
        }
        kernelBitmapFree(&bitmap);
    }
    if (kernelLiveBlocks() != 0) {
        fail("kernel blocks left", static_cast<int32_t>(kernelLiveBlocks()));
    }
    return 0;
}
