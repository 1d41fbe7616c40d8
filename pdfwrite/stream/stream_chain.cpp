// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/stream_chain.h"

#include "pdfwrite/encryption.h"
#include "pdfwrite/stream/pdf_output.h"

// Builds a stream's chain from the file upwards, so that bytes run the other way: through the text
// encoder if there is one, RC4 if the file is encrypted, the count, then the file. head_ points at
// the topmost stage built so far, and both write and finish enter there. Their results pass
// through noted, which tells the context how the sink fared.
StreamText rowsText(const SaveContext& context) {
    switch (context.inputs.asciiEncoding) {
    case kAscii85:
        return StreamText::Ascii85Rows;
    case kAsciiHex:
        return StreamText::AsciiHexRows;
    default:
        return StreamText::Plain;
    }
}

StreamText blockText(const SaveContext& context) {
    switch (context.inputs.asciiEncoding) {
    case kAscii85:
        return StreamText::Ascii85Block;
    case kAsciiHex:
        return StreamText::AsciiHexBlock;
    default:
        return StreamText::Plain;
    }
}

StreamChain::StreamChain(SaveContext& context, int32_t objectNumber, StreamText text)
    : context_(context), file_(fileSinkAt(context)), count_(file_), head_(&count_) {
    // RC4 is stacked before the encoder, which therefore sits above it: the text form is made
    // first and then encrypted. In the other order the file would hold readable text around
    // encrypted data.
    if (context.encryption.encrypted) {
        Digest16 key{};
        const size_t keyLength = streamKey(context, objectNumber, key);
        rc4_ = std::make_unique<Rc4Stage>(key.data(), keyLength, count_);
        head_ = rc4_.get();
    }
    switch (text) {
    case StreamText::Plain:
        break;
    case StreamText::Ascii85Rows:
        text_ = std::make_unique<Ascii85Encoder>(*head_, Ascii85Encoder::kRowsStartColumn);
        break;
    case StreamText::Ascii85Block:
        text_ =
            std::make_unique<Ascii85Encoder>(*head_, Ascii85Encoder::kCompressedBlockStartColumn);
        break;
    case StreamText::AsciiHexRows:
        text_ =
            std::make_unique<AsciiHexEncoder>(*head_, AsciiHexEncoder::LineEnds::AfterEachPiece);
        break;
    case StreamText::AsciiHexBlock:
        text_ = std::make_unique<AsciiHexEncoder>(*head_, AsciiHexEncoder::LineEnds::None);
        break;
    }
    // With Plain text head_ stays on RC4, or on the count when the file is not encrypted.
    if (text_) {
        head_ = text_.get();
    }
}

Result StreamChain::noted(Result result) {
    noteSinkResult(context_, result);
    return result;
}

Result StreamChain::write(const uint8_t* data, size_t length) {
    return noted(head_->write(data, length));
}

Result StreamChain::finish() {
    return noted(head_->finish());
}

Result writeWholeStream(SaveContext& context, int32_t objectNumber, StreamText text,
                        const void* data, size_t size, int64_t* written) {
    StreamChain chain(context, objectNumber, text);
    Result result = chain.write(static_cast<const uint8_t*>(data), size);
    if (result.ok()) {
        result = chain.finish();
    }
    // Taken after finish, so that the count includes what the encoder writes at its end.
    if (written != nullptr) {
        *written = chain.length();
    }
    return result;
}
