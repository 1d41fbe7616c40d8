// SPDX-License-Identifier: AGPL-3.0-or-later
// The compression companion library: fltSaveBuffer and fltSaveRows
// (base/companion_api.h).
#include "base/companion_api.h"
#include "base/result.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/jpeg_codec.h"

#include <climits>
#include <cstring>

namespace {

// Fills the caller's output block; running out of room is -13, which
// tells the caller to offer a larger block.
class FixedBlockSink final : public codecs::CodecOutput {
  public:
    FixedBlockSink(uint8_t* block, size_t capacity) : block_(block), capacity_(capacity) {}
    [[nodiscard]] int32_t write(const uint8_t* bytes, size_t count) override {
        // used_ stays at or below capacity_, so the subtraction cannot wrap. With 90 of 100 bytes
        // used, a piece of 11 is refused whole and nothing of it is copied.
        if (count > capacity_ - used_) {
            return kResultInvalidRequest.code();
        }
        std::memcpy(block_ + used_, bytes, count);
        used_ += count;
        return kResultOk.code();
    }
    size_t used() const { return used_; }

  private:
    uint8_t* block_;
    size_t capacity_;
    size_t used_ = 0;
};

// Rows of the block top first, whichever order the block holds them in.
class BlockRows final : public codecs::CodecRows {
  public:
    BlockRows(const uint8_t* rows, size_t stride, int32_t height, bool topDown)
        : rows_(rows), stride_(stride), height_(height), topDown_(topDown) {}
    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override {
        // For a bottom-up block of 10 rows, y 0 is stored row 9 and y 9 is stored row 0.
        const int32_t stored = topDown_ ? y : height_ - 1 - y;
        *row = rows_ + static_cast<size_t>(stored) * stride_;
        return kResultOk.code();
    }

  private:
    const uint8_t* rows_;
    size_t stride_;
    int32_t height_;
    bool topDown_;
};

// Rows pulled from the caller one at a time, top first.
class CallerRows final : public codecs::CodecRows {
  public:
    CallerRows(const CompanionRowSource& rows, int32_t height, bool topDown)
        : rows_(rows), height_(height), topDown_(topDown) {}
    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override {
        // The caller is asked by storage index, so a bottom-up image is requested from its highest
        // index down to 0.
        const int32_t result = rows_.getRow(rows_.context, topDown_ ? y : height_ - 1 - y, row);
        // A reported success without a row pointer becomes a failure, so the coder is not handed a
        // null row.
        return result >= 1 && *row == nullptr ? kResultInvalidRequest.code() : result;
    }

  private:
    // Held by reference: the caller's struct has to stay valid until the coding ends.
    const CompanionRowSource& rows_;
    int32_t height_;
    bool topDown_;
};

// Passes coded bytes to the caller's write function, whose count is an int32_t, so large writes
// are split.
class CallerSink final : public codecs::CodecOutput {
  public:
    explicit CallerSink(const CompanionByteSink& sink) : sink_(sink) {}
    [[nodiscard]] int32_t write(const uint8_t* bytes, size_t count) override {
        while (count > 0) {
            // The shifts bind tighter than the comparison. A count of 2^30 + 5 goes out as one
            // piece of 2^30 and one of 5.
            const int32_t piece = count > size_t{1} << 30 ? 1 << 30 : static_cast<int32_t>(count);
            // Stops at the first refusal; pieces before it have already reached the caller.
            if (const int32_t r = sink_.write(sink_.context, bytes, piece); r < 1) {
                return r;
            }
            bytes += piece;
            count -= static_cast<size_t>(piece);
        }
        return kResultOk.code();
    }

  private:
    const CompanionByteSink& sink_;
};

// What both entries check and give the coder: the image, and the order of
// the rows (the header's height sign).
struct CodingSetup {
    codecs::JpegImage image;
    bool topDown = false;
};

// Fills setup only after the checks have passed. Both entries call it before they build their row
// source and sink, which need the positive height and the row order found here.
Result setupFor(const BitmapInfoHeader* header, int32_t quality, int32_t jpegCode,
                CodingSetup& setup) {
    codecs::JpegSubformat subformat;
    // INT32_MIN is refused because its negation below would overflow. The null test comes first,
    // since the other tests read the header.
    if (header == nullptr || header->size != sizeof(BitmapInfoHeader) || header->height == 0 ||
        header->height == INT32_MIN || !codecs::jpegSubformatForCode(jpegCode, &subformat)) {
        return kResultInvalidRequest;
    }
    codecs::JpegInput input;
    // 8-bit pixels are coded directly as gray levels; no palette is looked at.
    if (header->bitCount == 8) {
        input = codecs::JpegInput::gray;
    } else if (header->bitCount == 24) {
        input = codecs::JpegInput::blueGreenRed;
    } else {
        return kResultInvalidRequest;
    }
    // A header height of -600 means 600 rows stored top first, while 600 means bottom first.
    setup.topDown = header->height < 0;
    const int32_t height = setup.topDown ? -header->height : header->height;
    int32_t packed = 0;
    // Called for its check of width and height together; the packed length is not needed, as
    // saveBuffer works out its own stride.
    if (auto r = codecs::packedRowBytes(header->width, height, header->bitCount, &packed); !r.ok())
        return r;
    setup.image = {header->width, height, input, subformat,
                   codecs::jpegQualityForValue(quality, subformat)};
    return kResultOk;
}

// size is read as the room in output and set to the bytes used on success. After a failure it
// keeps its old value, though output may already hold part of a stream.
Result saveBuffer(const uint8_t* rows, const BitmapInfoHeader* header, uint8_t* output,
                  int32_t* size, int32_t quality, int32_t jpegCode) {
    if (rows == nullptr || output == nullptr || size == nullptr || *size < 0) {
        return kResultInvalidRequest;
    }
    CodingSetup setup;
    if (auto r = setupFor(header, quality, jpegCode, setup); !r.ok()) return r;
    // Rows in the block are padded to 4 bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16
    // bytes, of which 15 hold pixels.
    const size_t stride = (static_cast<size_t>(header->width) * header->bitCount + 31) / 32 * 4;
    BlockRows blockRows(rows, stride, setup.image.height, setup.topDown);
    FixedBlockSink sink(output, static_cast<size_t>(*size));
    if (auto r = codecs::encodeJpeg(setup.image, blockRows, sink); !r.ok()) return r;
    *size = static_cast<int32_t>(sink.used());
    return kResultOk;
}

// Unlike saveBuffer, it needs no block for the whole image or stream: rows come in and pieces go
// out through the caller's functions while encodeJpeg runs.
Result saveRows(const CompanionRowSource* rows, const BitmapInfoHeader* header,
                const CompanionByteSink* output, int32_t quality, int32_t jpegCode) {
    if (rows == nullptr || rows->getRow == nullptr || output == nullptr ||
        output->write == nullptr) {
        return kResultInvalidRequest;
    }
    CodingSetup setup;
    if (auto r = setupFor(header, quality, jpegCode, setup); !r.ok()) return r;
    CallerRows callerRows(*rows, setup.image.height, setup.topDown);
    CallerSink sink(*output);
    return codecs::encodeJpeg(setup.image, callerRows, sink);
}

} // namespace

extern "C" int32_t fltSaveBuffer(const uint8_t* rows, const BitmapInfoHeader* header,
                                 uint8_t* output, int32_t* size, int32_t quality, int32_t,
                                 int32_t jpegCode, int32_t, int32_t) {
    // No exception may leave through the C interface. One that can arise is a failed allocation of
    // encodeJpeg's piece buffer, which becomes a result here.
    try {
        return saveBuffer(rows, header, output, size, quality, jpegCode).code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

extern "C" int32_t fltSaveRows(const CompanionRowSource* rows, const BitmapInfoHeader* header,
                               const CompanionByteSink* output, int32_t quality, int32_t,
                               int32_t jpegCode, int32_t, int32_t) {
    try {
        return saveRows(rows, header, output, quality, jpegCode).code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}
