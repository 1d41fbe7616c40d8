// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/header_block.h"

#include "base/result.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/update/own_file_readers.h"
#include <pdffilter/kernel_services.h>

// Writes the fixed-size header block and later fills in the fields that are not known at the
// start. The block goes out first with placeholders; the page tree offset follows when writing
// reaches that object, and the length when the file's size is known. isOwnFile relies on that last
// stamp: it accepts a file only when the stored length matches the real one.
Result writeHeaderBlock(SaveContext& context, const PageGroupObjects& group) {
    const bool pdf14 = context.encryption.encrypted && context.encryption.use128Bit;
    HeaderFields fields;
    fields.pagesOffset = 0; // written once the page tree's place is known
    fields.lastGroupFirstObject = group.page;
    fields.size = group.end();
    fields.length = kUnstampedLength;
    uint8_t block[kHeaderBlockLength];
    encodeHeaderBlock(pdf14, fields, block);
    return writeBytes(context, block, sizeof block);
}

Result writePagesOffsetField(SaveContext& context) {
    // Moving by 0 bytes only asks for the position, so this has to run right before the page tree
    // object is written.
    const int32_t position = kernelFileSeek(context.file.handle(), 0, kKernelSeekCurrent);
    if (position < 0) {
        return kResultWriteFailed;
    }
    return writeHeaderField(context.file.handle(), kHeaderPagesOffsetField, position);
}

Result writeLengthField(SaveContext& context, int32_t length) {
    return writeHeaderField(context.file.handle(), kHeaderLengthField, length);
}

bool isOwnFile(int32_t fileHandle) {
    uint8_t header[kOwnHeaderLength];
    if (kernelFileRead(fileHandle, header, kOwnHeaderLength) !=
            static_cast<int32_t>(kOwnHeaderLength) ||
        !isOwnHeader(header, sizeof header)) {
        return false;
    }
    // This is the position behind the header just read, and a true answer leaves the handle there,
    // not at byte 0.
    const int32_t position = kernelFileSeek(fileHandle, 0, kKernelSeekCurrent);
    uint8_t stamp[4];
    if (position < 0 ||
        kernelFileSeek(fileHandle, kLengthStampOffset, kKernelSeekStart) != kLengthStampOffset ||
        kernelFileRead(fileHandle, stamp, 4) != 4) {
        return false;
    }
    const auto stored = static_cast<int32_t>(littleEndian32(stamp));
    // Seeking to the end gives the real length. A file stamped 5000 that has since grown to 5200
    // or been cut short is no longer taken for an own file.
    const int32_t length = kernelFileSeek(fileHandle, 0, kKernelSeekEnd);
    if (length < 0 || length != stored) {
        return false;
    }
    return kernelFileSeek(fileHandle, position, kKernelSeekStart) == position;
}
