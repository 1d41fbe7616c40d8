// SPDX-License-Identifier: AGPL-3.0-or-later
// ASCII85 encoding of a stream, as /ASCII85Decode reads it: groups of four
// bytes become five characters ("z" for a zero group), lines are broken
// after the character placed at column 72, and the end marker "~>" ends
// the data, followed by a line feed.
#pragma once

#include "base/result.h"
#include "pdfwrite/stream/ascii85_groups.h"
#include "pdfwrite/stream/byte_sink.h"

#include <cstddef>
#include <cstdint>

class Ascii85Encoder final : public ByteSink {
  public:
    // The encoder of uncompressed rows and palettes starts at column 0, so
    // its lines hold 73 characters; the writer of compressed blocks starts
    // at kCompressedBlockStartColumn, so its first line holds 71.
    static constexpr int32_t kRowsStartColumn = 0;
    static constexpr int32_t kCompressedBlockStartColumn = 2;
    static constexpr int32_t kLineWidth = ascii85::kLastColumn;
    // Characters gathered before they go to the next stage. The pieces the
    // next stage sees do not change the bytes it gets.
    static constexpr size_t kOutputSize = 64 * 1024;

    Ascii85Encoder(ByteSink& next, int32_t startColumn) : next_(next), column_(startColumn) {}
    [[nodiscard]] Result write(const uint8_t* data, size_t length) override;
    // Writes the last partial group, the final line break when needed and
    // "~>\n", then flushes.
    [[nodiscard]] Result finish() override;

  private:
    [[nodiscard]] Result putCharacters(const uint8_t* characters, size_t count);
    [[nodiscard]] Result putGroup(int32_t characters);
    [[nodiscard]] Result flush();

    ByteSink& next_;
    int32_t column_;
    uint32_t group_ = 0;
    int32_t groupCount_ = 0;
    uint8_t output_[kOutputSize];
    size_t outputCount_ = 0;
};
