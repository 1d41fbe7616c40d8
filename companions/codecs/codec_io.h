// SPDX-License-Identifier: AGPL-3.0-or-later
// What every codec reads and writes: rows in, bytes out.
//
// A codec pulls the rows of its image top row first, one after the other,
// from a CodecRows, and pushes the bytes it makes into a CodecOutput. Neither
// side owns the other; the caller keeps both alive for the call. These are
// not the filter's stream stages (pdfwrite/stream/): their results are plain
// codes, and an output has no finish(), since a codec's bytes are complete
// when the codec returns.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

class CodecRows {
  public:
    virtual ~CodecRows() = default;
    // Gives in *row the packed row y (0 = top); rows are asked for in
    // order 0, 1, ... height - 1, each once. The row stays valid until the
    // next call. Gives 1, or a result below 1 that the codec passes on.
    [[nodiscard]] virtual int32_t row(int32_t y, const uint8_t** row) = 0;
};

class CodecOutput {
  public:
    virtual ~CodecOutput() = default;
    // Takes count bytes; gives 1, or a result below 1 that ends the codec.
    [[nodiscard]] virtual int32_t write(const uint8_t* bytes, size_t count) = 0;
};

// An output that collects everything in one growing block, refusing (-1) to
// grow past its limit.
class CodecBuffer final : public CodecOutput {
  public:
    explicit CodecBuffer(size_t limit = kDefaultLimit) : limit_(limit) {}
    [[nodiscard]] int32_t write(const uint8_t* bytes, size_t count) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // Compressed pages stay far below this; it keeps every size a signed
    // 32-bit value, as the kernel's records carry them.
    static constexpr size_t kDefaultLimit = size_t{1} << 30;

  private:
    std::vector<uint8_t> bytes_;
    size_t limit_;
};

// Rows that already lie in memory, first row at rows, stride bytes apart.
class MemoryCodecRows final : public CodecRows {
  public:
    MemoryCodecRows(const uint8_t* rows, size_t stride) : rows_(rows), stride_(stride) {}
    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override;

  private:
    const uint8_t* rows_;
    size_t stride_;
};

// The largest image, in bytes of packed rows, that any codec takes (1 GiB,
// the kernel's largest bitmap).
inline constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

// Checks an image of width x height pixels at bitsPerPixel (1 to 32) and
// gives the bytes of one packed row ((bits x width + 7) / 8), computed in
// 64 bits. Gives 1, or kResultInvalidRequest for a size of 0 or below or
// an image whose packed rows pass kMaxImageBytes.
[[nodiscard]] Result packedRowBytes(int32_t width, int32_t height, int32_t bitsPerPixel,
                                    int32_t* rowBytes);

} // namespace codecs
