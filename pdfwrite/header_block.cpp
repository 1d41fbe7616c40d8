#include "pdfwrite/header_block.h"

#include "filter/kernel_services.h"
#include "filter/result.h"
#include "pdfwrite/pdf_output.h"

namespace {

void putLittleEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

int32_t writeField(SaveContext& context, int32_t fieldOffset, uint32_t value) {
    const int32_t position = kernelFileSeek(context.file, 0, kKernelSeekCurrent);
    if (position < 0 || kernelFileSeek(context.file, fieldOffset, kKernelSeekStart) < 0) {
        return kResultWriteFailed;
    }
    uint8_t bytes[4];
    putLittleEndian(bytes, value);
    if (kernelFileWrite(context.file, bytes, 4) != 4) {
        return kResultWriteFailed;
    }
    return kernelFileSeek(context.file, position, kKernelSeekStart) == position
               ? kResultOk
               : kResultWriteFailed;
}

} // namespace

int32_t writeHeaderBlock(SaveContext& context, int32_t firstGroupObject, int32_t size) {
    const bool pdf14 = context.encryption.encrypted && context.encryption.use128Bit;
    uint8_t block[kHeaderBlockBytes];
    for (int32_t i = 0; i < kHeaderLineBytes; ++i) {
        block[i] = static_cast<uint8_t>((pdf14 ? kHeaderPdf14 : kHeaderPdf12)[i]);
    }
    putLittleEndian(block + kPagesOffsetField, 0);
    putLittleEndian(block + kLastGroupField, static_cast<uint32_t>(firstGroupObject));
    putLittleEndian(block + kSizeField, static_cast<uint32_t>(size));
    putLittleEndian(block + kLengthField, 11);
    block[39] = '\n';
    return writeBytes(context, block, sizeof block);
}

int32_t writePagesOffsetField(SaveContext& context) {
    const int32_t position = kernelFileSeek(context.file, 0, kKernelSeekCurrent);
    if (position < 0) {
        return kResultWriteFailed;
    }
    return writeField(context, kPagesOffsetField, static_cast<uint32_t>(position));
}

int32_t writeLastGroupField(SaveContext& context, int32_t firstGroupObject) {
    return writeField(context, kLastGroupField, static_cast<uint32_t>(firstGroupObject));
}

int32_t writeSizeField(SaveContext& context, int32_t size) {
    return writeField(context, kSizeField, static_cast<uint32_t>(size));
}

int32_t writeLengthField(SaveContext& context, int32_t length) {
    return writeField(context, kLengthField, static_cast<uint32_t>(length));
}
