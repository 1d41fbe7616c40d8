// SPDX-License-Identifier: AGPL-3.0-or-later
// The stages one stream's bytes pass through on their way into the target
// file: an optional text encoder, RC4 keyed for the stream's object when the
// file is encrypted, a count of the bytes that reach the file.
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/stream/ascii85_encoder.h"
#include "pdfwrite/stream/ascii_hex_encoder.h"
#include "pdfwrite/stream/counting_stage.h"
#include "pdfwrite/stream/kernel_file_sink.h"
#include "pdfwrite/stream/rc4_stage.h"

#include <cstdint>
#include <memory>

enum class StreamText {
    Plain,
    // Uncompressed rows and palettes: ASCII85 from column 0, or one hex line
    // per piece written.
    Ascii85Rows,
    AsciiHexRows,
    // Compressed blocks: ASCII85 from column 2, or hex digits without line
    // ends.
    Ascii85Block,
    AsciiHexBlock,
};

// The text form for the save's asciiEncoding.
StreamText rowsText(const SaveContext& context);
StreamText blockText(const SaveContext& context);

class StreamChain {
  public:
    // Starts at the file's current position.
    StreamChain(SaveContext& context, int32_t objectNumber, StreamText text);
    StreamChain(const StreamChain&) = delete;
    StreamChain& operator=(const StreamChain&) = delete;

    [[nodiscard]] Result write(const uint8_t* data, size_t length);
    // Finishes the text encoder (its end marker) and the stages below.
    [[nodiscard]] Result finish();
    // Bytes that reached the file so far.
    [[nodiscard]] int64_t length() const { return count_.count(); }

  private:
    Result noted(Result result);

    SaveContext& context_;
    KernelFileSink file_;
    CountingStage count_;
    std::unique_ptr<Rc4Stage> rc4_;
    std::unique_ptr<ByteSink> text_;
    ByteSink* head_;
};

// Writes size bytes of data as the whole stream of objectNumber, through a
// chain from the file's current position, and finishes it (not after a
// failed write). *written, when not null, gets the bytes that reached the
// file, also on failure.
[[nodiscard]] Result writeWholeStream(SaveContext& context, int32_t objectNumber, StreamText text,
                                      const void* data, size_t size, int64_t* written = nullptr);
