#include "pdfwrite/header_block.h"

#include "base/result.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

void putLittleEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

Result writeHeaderBlock(SaveContext& context, int32_t firstGroupObject, int32_t size) {
    const bool pdf14 = context.encryption.encrypted && context.encryption.use128Bit;
    uint8_t block[kHeaderBlockLength];
    std::memcpy(block, pdf14 ? kOwnHeader14 : kOwnHeader12, kOwnHeaderLength);
    putLittleEndian(block + kHeaderPagesOffsetField, 0);
    putLittleEndian(block + kHeaderLastGroupField, static_cast<uint32_t>(firstGroupObject));
    putLittleEndian(block + kHeaderSizeField, static_cast<uint32_t>(size));
    putLittleEndian(block + kHeaderLengthField, 11);
    block[39] = '\n';
    return writeBytes(context, block, sizeof block);
}

Result writePagesOffsetField(SaveContext& context) {
    const int32_t position = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (position < 0) {
        return kResultWriteFailed;
    }
    return writeHeaderField(context.file.handle(), kHeaderPagesOffsetField, position);
}

Result writeLengthField(SaveContext& context, int32_t length) {
    return writeHeaderField(context.file.handle(), kHeaderLengthField, length);
}

bool isOwnHeader(const uint8_t* bytes, size_t count) {
    return count >= kOwnHeaderLength && (std::memcmp(bytes, kOwnHeader12, kOwnHeaderLength) == 0 ||
                                         std::memcmp(bytes, kOwnHeader14, kOwnHeaderLength) == 0);
}

bool isOwnFile(int32_t fileHandle) {
    uint8_t header[kOwnHeaderLength];
    if (kernelFileRead(fileHandle, header, kOwnHeaderLength) !=
            static_cast<int32_t>(kOwnHeaderLength) ||
        !isOwnHeader(header, sizeof header)) {
        return false;
    }
    const int32_t position = kernelFileSeek(fileHandle, 0, kKernelSeekCurrent);
    uint8_t stamp[4];
    if (position < 0 ||
        kernelFileSeek(fileHandle, kLengthStampOffset, kKernelSeekStart) != kLengthStampOffset ||
        kernelFileRead(fileHandle, stamp, 4) != 4) {
        return false;
    }
    const int32_t stored = static_cast<int32_t>(
        static_cast<uint32_t>(stamp[0]) | static_cast<uint32_t>(stamp[1]) << 8 |
        static_cast<uint32_t>(stamp[2]) << 16 | static_cast<uint32_t>(stamp[3]) << 24);
    const int32_t length = kernelFileSeek(fileHandle, 0, kKernelSeekEnd);
    if (length < 0 || length != stored) {
        return false;
    }
    return kernelFileSeek(fileHandle, position, kKernelSeekStart) == position;
}
