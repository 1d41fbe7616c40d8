#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/compress/companion_library.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/compress/temporary_file.h"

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
    return context.jpegSubformat == 0 ? 2 : context.request->qualityFactor;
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
    KernelBlock rows = allocate(height * line + 10 * line);
    if (!rows) {
        return kResultNoMemory;
    }
    // Rows go in storage order; the header's height sign tells the order.
    for (int32_t index = 0; index < bitmap.height; ++index) {
        if (auto r = Result(request.getRow(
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
    BitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = context.preparedBitmap->width;
    header.height = bitmap.rowOrder == 1 ? -bitmap.height : bitmap.height;
    header.planes = 0;
    header.bitCount = static_cast<uint16_t>(request.bitsPerPixel);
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
                            kJpegCodes[context.jpegSubformat], 0, 0);
        if (result >= 1) {
            if (size < 0 || size > outputSize) {
                return kResultInvalidRequest;
            }
            block.adoptKernelMemory(output.release(), static_cast<size_t>(size));
            return kResultOk;
        }
    }
    return result;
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
    if (auto r = Result(request.saveFile(temporary.name(), request.bitmap,
                                         kJpegCodes[context.jpegSubformat], request.bitsPerPixel,
                                         qualityOf(context), 0, 0, 0, 0));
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
