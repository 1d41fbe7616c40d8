// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "pdfwrite/compress/companion_library.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/compress/temporary_file.h"
#include <pdffilter/kernel_services.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct KernelMemoryFree {
    void operator()(uint8_t* block) const { kernelMemFree(block); }
};
using KernelBlock = std::unique_ptr<uint8_t, KernelMemoryFree>;

// A kernel block of bytes computed in 64 bits; null when it does not fit
// the kernel's 32-bit sizes or cannot be had.
KernelBlock allocate(int64_t bytes) {
    if (bytes < 1 || bytes > INT32_MAX) {
        return nullptr;
    }
    return KernelBlock(static_cast<uint8_t*>(kernelMemAlloc(static_cast<int32_t>(bytes))));
}

// JFIF, quantisation and Huffman tables take about 600 bytes before any
// image data.
constexpr int64_t kJpegSmallestBlock = 16 * 1024;

int32_t qualityOf(const SaveContext& context) {
    return context.inputs.jpegSubformat == 0 ? 2 : context.request->qualityFactor;
}

BitmapInfoHeader rowHeader(const SaveContext& context) {
    const KernelBitmap& bitmap = *context.request->bitmap;
    BitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = context.preparedBitmap->width;
    header.height = bitmap.rowOrder == 1 ? -bitmap.height : bitmap.height;
    header.planes = 0;
    header.bitCount = static_cast<uint16_t>(context.request->bitsPerPixel);
    return header;
}

// fltSaveRows' row source: each stored row through getRow into the row
// buffer.
int32_t fetchRow(void* state, int32_t storedIndex, const uint8_t** row) {
    SaveContext& context = *static_cast<SaveContext*>(state);
    SaveRequest& request = *context.request;
    if (storedIndex < 0 || storedIndex >= request.bitmap->height) {
        return kResultInvalidRequest.code();
    }
    const int32_t result = request.getRow(request.bitmap, context.preparedBitmap, context.rowBuffer,
                                          storedIndex, 1, request.flags, request.conversionValueA,
                                          request.conversionValueB, context.conversionInfo);
    *row = context.rowBuffer;
    return result;
}

// fltSaveRows' output: a kernel block that doubles as it fills.
struct GrowingBlock {
    KernelBlock memory;
    int64_t capacity = 0;
    int64_t used = 0;
};

constexpr int64_t kFirstOutputBlock = 256 * 1024;

int32_t appendBytes(void* state, const uint8_t* bytes, int32_t count) {
    GrowingBlock& block = *static_cast<GrowingBlock*>(state);
    if (count < 0) {
        return kResultInvalidRequest.code();
    }
    if (count > block.capacity - block.used) {
        int64_t capacity = std::max(block.capacity, kFirstOutputBlock);
        while (capacity - block.used < count) {
            capacity *= 2;
        }
        if (capacity > INT32_MAX) {
            capacity = INT32_MAX;
            if (capacity - block.used < count) {
                return kResultNoMemory.code();
            }
        }
        const auto size = static_cast<int32_t>(capacity);
        auto* grown = static_cast<uint8_t*>(
            block.memory ? kernelMemRealloc(block.memory.get(), size) : kernelMemAlloc(size));
        if (grown == nullptr) {
            return kResultNoMemory.code();
        }
        block.memory.release();
        block.memory.reset(grown);
        block.capacity = capacity;
    }
    std::memcpy(block.memory.get() + block.used, bytes, static_cast<size_t>(count));
    block.used += count;
    return kResultOk.code();
}

// The rows go to the library one at a time as it codes them and the coded
// bytes come back in pieces: neither the image nor a block the size of the
// image is held.
Result jpegRowByRow(SaveContext& context, FltSaveRowsFunction saveRows, CompressedBlock& block) {
    const BitmapInfoHeader header = rowHeader(context);
    const CompanionRowSource rows{&context, fetchRow};
    GrowingBlock output;
    const CompanionByteSink sink{&output, appendBytes};
    if (auto r = Result::fromCode(saveRows(&rows, &header, &sink, qualityOf(context), 0,
                                           kJpegCodes[context.inputs.jpegSubformat], 0, 0));
        !r.ok())
        return r;
    block.adoptKernelMemory(output.memory.release(), static_cast<size_t>(output.used));
    return kResultOk;
}

Result jpegThroughLibrary(SaveContext& context, CompressedBlock& block) {
    SaveRequest& request = *context.request;
    const KernelBitmap& bitmap = *request.bitmap;
    const int64_t line = context.preparedBitmap->bytesPerLine;
    const int64_t height = bitmap.height;
    CompanionLibrary library(kCompressionLibraryName);
    if (!library.loaded()) {
        return kResultNoCompressLibrary;
    }
    // A library with fltSaveRows codes the same bytes row by row; one with
    // fltSaveBuffer only gets the whole image in one block.
    if (const auto saveRows = library.entry<FltSaveRowsFunction>("fltSaveRows")) {
        return jpegRowByRow(context, saveRows, block);
    }
    KernelBlock rows = allocate(height * line + 10 * line);
    if (!rows) {
        return kResultNoMemory;
    }
    // Rows go in storage order; the header's height sign tells the order.
    for (int32_t index = 0; index < bitmap.height; ++index) {
        if (auto r = Result::fromCode(request.getRow(
                request.bitmap, context.preparedBitmap, context.rowBuffer, index, 1, request.flags,
                request.conversionValueA, request.conversionValueB, context.conversionInfo));
            !r.ok())
            return r;
        std::memcpy(rows.get() + index * line, context.rowBuffer, static_cast<size_t>(line));
    }
    const auto saveBuffer = library.entry<FltSaveBufferFunction>("fltSaveBuffer");
    if (saveBuffer == nullptr) {
        return kResultNoCompressEntry;
    }
    const BitmapInfoHeader header = rowHeader(context);
    int32_t result = kResultInvalidRequest.code();
    // A first block of the image's size (but room for the JPEG headers, which
    // alone outgrow a small page's rows); a library answering that it needs
    // more gets one twice as large, once.
    const int64_t firstSize = std::max<int64_t>(height * line, kJpegSmallestBlock);
    for (int attempt = 1; attempt <= 2 && result == kResultInvalidRequest; ++attempt) {
        const int64_t outputSize = firstSize * attempt;
        KernelBlock output = allocate(outputSize);
        if (!output) {
            return kResultNoMemory;
        }
        int32_t size = static_cast<int32_t>(outputSize);
        result = saveBuffer(rows.get(), &header, output.get(), &size, qualityOf(context), 0,
                            kJpegCodes[context.inputs.jpegSubformat], 0, 0);
        if (result >= 1) {
            if (size < 0 || size > outputSize) {
                return kResultInvalidRequest;
            }
            block.adoptKernelMemory(output.release(), static_cast<size_t>(size));
            return kResultOk;
        }
    }
    return Result::fromCode(result);
}

Result jpegThroughKernel(SaveContext& context, CompressedBlock& block) {
    SaveRequest& request = *context.request;
    if (request.saveFile == nullptr) {
        return kResultInvalidRequest;
    }
    TemporaryFile temporary;
    if (auto r = temporary.create("jpg"); !r.ok()) return r;
    // The depth goes with the call (rather than 0, the kernel's own choice
    // by the bitmap's depth): an 8-bit page is /DeviceGray and a 24-bit one
    // /DeviceRGB, so the data must be gray or colour as the page says.
    if (auto r = Result::fromCode(request.saveFile(
            temporary.name(), request.bitmap, kJpegCodes[context.inputs.jpegSubformat],
            request.bitsPerPixel, qualityOf(context), 0, 0, 0, 0));
        !r.ok())
        return r;
    return readWholeFile(temporary.name(), block);
}

} // namespace

Result compressJpeg(SaveContext& context, CompressedBlock& block) {
    const FileOptions* options = context.request->saveOptions;
    const bool kernelPath = options != nullptr && (options->flags & kSaveOptionKernelCompress) != 0;
    return kernelPath ? jpegThroughKernel(context, block) : jpegThroughLibrary(context, block);
}
