// SPDX-License-Identifier: AGPL-3.0-or-later
// ASCIIHex encoding of a stream, lower-case digits, high digit first. No
// end marker is written (/ASCIIHexDecode also ends at the end of the data).
#pragma once

#include "base/result.h"
#include "pdfwrite/stream/byte_sink.h"

#include <cstddef>
#include <cstdint>

class AsciiHexEncoder final : public ByteSink {
  public:
    enum class LineEnds {
        // Uncompressed rows and palettes: each piece written (one row, or the
        // whole palette) becomes one line ending in "\n".
        AfterEachPiece,
        // Compressed blocks: digits only, no line ends.
        None,
    };
    AsciiHexEncoder(ByteSink& next, LineEnds lineEnds) : next_(next), lineEnds_(lineEnds) {}
    [[nodiscard]] Result write(const uint8_t* data, size_t length) override;
    [[nodiscard]] Result finish() override { return next_.finish(); }

  private:
    // Input bytes encoded per write to the next stage.
    static constexpr size_t kInputPiece = 1024;
    ByteSink& next_;
    LineEnds lineEnds_;
    uint8_t digits_[2 * kInputPiece];
};
