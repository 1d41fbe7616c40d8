// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/image_data_writer.h"

#include "base/result.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/row_source.h"
#include "pdfwrite/stream/pdf_output.h"
#include "pdfwrite/stream/stream_chain.h"

namespace {

// Sends the image through the compression and text encoding chosen in the inputs and reports how
// many bytes the stream takes. Uncompressed rows are streamed one at a time, while JPEG, LZW and
// JBIG2 data is first held as a block and then written whole. Fax data takes either way, depending
// on whether it still needs encoding or encryption. writeImageData picks the path, and the length
// it gives back is that of the final bytes, after encoding.
Result writeRawRows(SaveContext& context, int32_t imageObject, int64_t& length) {
    RowSource rows(context);
    // In an encrypted file the rows pass through RC4 on their way: one
    // keystream from the first row to the last gives the same bytes as
    // encrypting the whole stream at once, without holding it.
    StreamChain chain(context, imageObject, StreamText::Plain);
    while (true) {
        const uint8_t* row = nullptr;
        const int32_t got = rows.next(&row);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            // A service result below 1 is the more exact cause and is passed on; otherwise the
            // failure counts as a read error.
            return rows.lastServiceResult() < 1 ? Result::fromCode(rows.lastServiceResult())
                                                : kResultReadFailed;
        }
        if (auto r = chain.write(row, static_cast<size_t>(got)); !r.ok()) return r;
    }
    if (auto r = chain.finish(); !r.ok()) return r;
    // The length can be calculated because plain output and RC4 both keep the byte count: 50 rows
    // of 100 bytes give 5000.
    length = static_cast<int64_t>(rows.rowLength()) * context.preparedBitmap->height;
    return kResultOk;
}

Result writeTextRows(SaveContext& context, int32_t imageObject, int64_t& length) {
    RowSource rows(context);
    StreamChain chain(context, imageObject, rowsText(context));
    Result result = kResultOk;
    while (result.ok()) {
        const uint8_t* row = nullptr;
        const int32_t got = rows.next(&row);
        if (got == 0) {
            // finish() runs only after the last row, as ASCII85 may still hold an incomplete group
            // of four bytes by then.
            result = chain.finish();
            break;
        }
        result = got < 0 ? kResultReadFailed : chain.write(row, static_cast<size_t>(got));
    }
    // Taken from the chain, since the encoded text differs in length from the rows.
    length = chain.length();
    return result;
}

Result writeBlock(SaveContext& context, int32_t imageObject, const CompressedBlock& block,
                  int64_t& length) {
    return writeWholeStream(context, imageObject, blockText(context), block.data(), block.size(),
                            &length);
}

Result writeFaxData(SaveContext& context, int32_t imageObject, int64_t& length) {
    // Without text encoding and encryption the fax bytes are final as compressFax leaves them in
    // the file, so its count is the length and no block is written.
    const bool plain = context.inputs.asciiEncoding == kAsciiNone && !context.encryption.encrypted;
    CompressedBlock block;
    int64_t count = 0;
    if (auto r = compressFax(context, !plain, count, block); !r.ok()) return r;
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
    // Multiplied in 64 bits, so sizes beyond the 32-bit file limit can still be compared with it.
    const int64_t bytes = rowLength * height;
    switch (asciiEncoding) {
    case kAscii85: {
        // Four bytes become five characters and a started group counts as a whole one: 10 bytes
        // make 3 groups, so 15 characters.
        const int64_t characters = (bytes + 3) / 4 * 5;
        // Adds one for each full 73 characters and 8 more: 15 characters give 15 + 0 + 8 = 23.
        return characters + characters / 73 + 8;
    }
    case kAsciiHex:
        // Two digits for a byte and one more character for a row: 50 rows of 100 bytes give 10050.
        return 2 * bytes + height;
    default:
        return bytes;
    }
}

Result writeImageData(SaveContext& context, int32_t imageObject, int64_t& length) {
    // Cleared first, so a compressor that fails before anything is written leaves 0 and not the
    // caller's old value.
    length = 0;
    CompressedBlock block;
    Result result = kResultOk;
    switch (context.inputs.compressionKind) {
    case kCompressionNone:
        return context.inputs.asciiEncoding == kAsciiNone
                   ? writeRawRows(context, imageObject, length)
                   : writeTextRows(context, imageObject, length);
    case kCompressionFaxG3:
    case kCompressionFaxG3D2:
    case kCompressionFaxG4:
        return writeFaxData(context, imageObject, length);
    case kCompressionJpeg:
        if (const CodedPicture* coded = context.inputs.coded; coded != nullptr) {
            // A picture that is already JPEG-coded goes out as it is, without a second lossy
            // compression.
            block.borrow(coded->bytes, coded->count);
        } else {
            result = compressJpeg(context, block);
        }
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
    if (!result.ok()) {
        return result;
    }
    return writeBlock(context, imageObject, block, length);
}
