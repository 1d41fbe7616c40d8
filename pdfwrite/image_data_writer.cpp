#include "pdfwrite/image_data_writer.h"

#include "filter/abi/kernel_services.h"
#include "filter/abi/result.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/encryption.h"
#include "pdfwrite/row_source.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/stream/stream_chain.h"

#include <memory>
#include <vector>

namespace {

// Encrypts the length bytes just written before the current position, in
// place: the raw rows of an encrypted file are read back whole.
int32_t encryptWrittenBytes(SaveContext& context, int32_t objectNumber, int64_t length) {
    if (length > INT32_MAX || static_cast<uint64_t>(length) > SIZE_MAX) {
        return kResultNoMemory;
    }
    const auto count = static_cast<int32_t>(length);
    auto* block = static_cast<uint8_t*>(kernelMemAlloc(count > 0 ? count : 1));
    if (block == nullptr) {
        return kResultNoMemory;
    }
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> owned(block, [](uint8_t* b) { kernelMemFree(b); });
    if (kernelFileSeek(context.file, -count, kKernelSeekCurrent) < 0 ||
        kernelFileRead(context.file, block, count) != count) {
        return kResultReadFailed;
    }
    Digest16 key{};
    const size_t keyLength = streamKey(context, objectNumber, key);
    rc4Apply(key.data(), keyLength, block, static_cast<size_t>(count));
    if (kernelFileSeek(context.file, -count, kKernelSeekCurrent) < 0) {
        return kResultReadFailed;
    }
    return writeBytes(context, block, static_cast<size_t>(count));
}

int32_t writeRawRows(SaveContext& context, int32_t imageObject, int64_t& length) {
    RowSource rows(context);
    std::vector<uint8_t> row(static_cast<size_t>(rows.rowLength()) + 1);
    StreamChain chain(context, imageObject, StreamText::Plain, /*encrypt=*/false);
    while (true) {
        const int32_t got = rows.read(row.data(), static_cast<int32_t>(row.size()));
        if (got == 0) {
            break;
        }
        if (got < 0) {
            return rows.lastServiceResult() < 1 ? Result(rows.lastServiceResult())
                                                : kResultReadFailed;
        }
        const int32_t result = chain.write(row.data(), static_cast<size_t>(got));
        if (result < 1) {
            return result;
        }
    }
    const int32_t finished = chain.finish();
    if (finished < 1) {
        return finished;
    }
    length = static_cast<int64_t>(rows.rowLength()) * context.preparedBitmap->height;
    if (context.encryption.encrypted) {
        return encryptWrittenBytes(context, imageObject, chain.length());
    }
    return kResultOk;
}

int32_t writeTextRows(SaveContext& context, int32_t imageObject, int64_t& length) {
    RowSource rows(context);
    std::vector<uint8_t> row(static_cast<size_t>(rows.rowLength()) + 1);
    StreamChain chain(context, imageObject, rowsText(context));
    int32_t result = kResultOk;
    while (result >= 1) {
        const int32_t got = rows.read(row.data(), static_cast<int32_t>(row.size()));
        if (got == 0) {
            result = chain.finish();
            break;
        }
        result =
            got < 0 ? kResultReadFailed : Result(chain.write(row.data(), static_cast<size_t>(got)));
    }
    length = chain.length();
    return result;
}

int32_t writeBlock(SaveContext& context, int32_t imageObject, const CompressedBlock& block,
                   int64_t& length) {
    StreamChain chain(context, imageObject, blockText(context));
    int32_t result = chain.write(block.data(), block.size());
    if (result >= 1) {
        result = chain.finish();
    }
    length = chain.length();
    return result;
}

int32_t writeFaxData(SaveContext& context, int32_t imageObject, int64_t& length) {
    const bool plain = context.asciiEncoding == kAsciiNone && !context.encryption.encrypted;
    CompressedBlock block;
    int64_t count = 0;
    const int32_t result = compressFax(context, !plain, count, block);
    if (result < 1) {
        return result;
    }
    if (plain) {
        length = count;
        return kResultOk;
    }
    // The file is at the start of the fax bytes: their final form goes over
    // them.
    return writeBlock(context, imageObject, block, length);
}

} // namespace

int64_t uncompressedStreamBound(int64_t rowLength, int64_t height, int32_t asciiEncoding) {
    const int64_t bytes = rowLength * height;
    switch (asciiEncoding) {
    case kAscii85: {
        const int64_t characters = (bytes + 3) / 4 * 5;
        return characters + characters / 73 + 8;
    }
    case kAsciiHex:
        return 2 * bytes + height;
    default:
        return bytes;
    }
}

int32_t writeImageData(SaveContext& context, int32_t imageObject, int64_t& length) {
    length = 0;
    CompressedBlock block;
    int32_t result = kResultOk;
    switch (context.compressionKind) {
    case kCompressionNone:
        return context.asciiEncoding == kAsciiNone ? writeRawRows(context, imageObject, length)
                                                   : writeTextRows(context, imageObject, length);
    case kCompressionFaxG3:
    case kCompressionFaxG3D2:
    case kCompressionFaxG4:
        return writeFaxData(context, imageObject, length);
    case kCompressionJpeg:
        result = compressJpeg(context, block);
        break;
    case kCompressionLzw:
        result = compressLzw(context, block);
        break;
    case kCompressionJbig2:
        result = compressJbig2(context, block);
        break;
    default:
        return kResultInvalidRequest;
    }
    if (result < 1) {
        return result;
    }
    return writeBlock(context, imageObject, block, length);
}
