// SPDX-License-Identifier: AGPL-3.0-or-later
// The fax companion library: Q_SaveRawFax (companions/companion_api.h).
#include "base/companion_api.h"
#include "base/result.h"
#include "companions/codecs/codec_file_output.h"
#include "companions/codecs/fax_codec.h"
#include "companions/codecs/format_codes.h"

#include <cstring>
#include <vector>

namespace {

// One prepareRows / finishRows cycle of the request's row services.
class PreparedRows {
  public:
    PreparedRows(SaveRequest* request, KernelBitmap* bitmap, int32_t flags, int32_t valueA,
                 int32_t valueB)
        : request_(request), bitmap_(bitmap), flags_(flags), valueA_(valueA), valueB_(valueB) {}
    // A copy would hold the same row buffer, and its destructor would call finishRows a second
    // time for one prepareRows.
    PreparedRows(const PreparedRows&) = delete;
    PreparedRows& operator=(const PreparedRows&) = delete;
    ~PreparedRows() {
        // A row buffer shows that prepareRows has handed something out to give back. This also
        // covers early returns and exceptions after prepare.
        if (rowBuffer_ != nullptr) {
            // Nothing to report from here: the rows have all been read.
            (void)request_->finishRows(bitmap_, &prepared_, &flags_, &rowBuffer_, &conversion_);
        }
    }

    // Has to succeed before fetch is used: prepareRows sets prepared_, rowBuffer_ and conversion_
    // through the pointers it gets, and fetch passes them on.
    [[nodiscard]] Result prepare(int32_t bitsPerPixel) {
        return Result::fromCode(request_->prepareRows(bitmap_, &prepared_, bitsPerPixel, &flags_,
                                                      &rowBuffer_, 1, valueA_, valueB_,
                                                      &conversion_));
    }
    // The stored row index (storage order) into the row buffer.
    [[nodiscard]] int32_t fetch(int32_t index) {
        // The same rowBuffer_ is passed for each row, so a fetch replaces the row before it.
        return request_->getRow(bitmap_, prepared_, rowBuffer_, index, 1, flags_, valueA_, valueB_,
                                conversion_);
    }
    const KernelBitmap* prepared() const { return prepared_; }
    const uint8_t* rowBuffer() const { return rowBuffer_; }

  private:
    SaveRequest* request_;
    KernelBitmap* bitmap_;
    KernelBitmap* prepared_ = nullptr;
    uint8_t* rowBuffer_ = nullptr;
    void* conversion_ = nullptr;
    // The object's own copy, since prepareRows gets its address and can change it; fetch and
    // finishRows then use the changed value.
    int32_t flags_;
    int32_t valueA_;
    int32_t valueB_;
};

// Rows top first, turned from the row services' 0 = black into the fax
// coder's 1 = black.
class FaxRows final : public codecs::CodecRows {
  public:
    // row_ is allocated once and reused, so a pointer given out by row is good only until the next
    // call.
    FaxRows(PreparedRows& rows, int32_t height, bool topDown, size_t rowBytes)
        : rows_(rows), height_(height), topDown_(topDown), row_(rowBytes) {}
    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override {
        // In a bottom-up bitmap of 100 rows, y 0 fetches stored row 99.
        const int32_t fetched = rows_.fetch(topDown_ ? y : height_ - 1 - y);
        if (fetched < 1) {
            return fetched;
        }
        // The fax coder takes 1 = black: the rows come with 0 = black.
        const uint8_t* source = rows_.rowBuffer();
        uint8_t* out = row_.data();
        const size_t length = row_.size();
        size_t i = 0;
        // Inverts eight bytes at a time. A row of 20 bytes takes two words for bytes 0 to 15, and
        // the loop after this one does bytes 16 to 19.
        for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
            uint64_t word;
            // memcpy is used because neither buffer has to be aligned for a uint64_t.
            std::memcpy(&word, source + i, sizeof word);
            word = ~word;
            std::memcpy(out + i, &word, sizeof word);
        }
        for (; i < length; ++i) {
            // The operator widens the byte to int, so the result is cut back to 8 bits.
            out[i] = static_cast<uint8_t>(~source[i]);
        }
        *row = row_.data();
        return kResultOk.code();
    }

  private:
    PreparedRows& rows_;
    int32_t height_;
    bool topDown_;
    std::vector<uint8_t> row_;
};

Result saveRawFax(SaveRequest* request, int32_t file, KernelBitmap* bitmap, int32_t bitsPerPixel,
                  int32_t faxCode, int32_t flags, int32_t valueA, int32_t valueB) {
    codecs::FaxMode mode;
    // The order matters: request is tested for null before its function pointers are read. Only
    // 1-bit output is accepted, which matches the depth given to prepare below.
    if (request == nullptr || bitmap == nullptr || bitsPerPixel != 1 ||
        !codecs::faxModeForCode(faxCode, &mode) || request->prepareRows == nullptr ||
        request->getRow == nullptr || request->finishRows == nullptr) {
        return kResultInvalidRequest;
    }
    PreparedRows rows(request, bitmap, flags, valueA, valueB);
    if (auto r = rows.prepare(1); !r.ok()) return r;
    // Success alone is not enough, as the width is read from the prepared bitmap and the rows from
    // the buffer.
    if (rows.prepared() == nullptr || rows.rowBuffer() == nullptr) {
        return kResultInvalidRequest;
    }
    // The width is that of the prepared bitmap, while height, row order and resolution are taken
    // from the original one.
    const int32_t width = rows.prepared()->width;
    const int32_t height = bitmap->height;
    int32_t rowBytes = 0;
    if (auto r = codecs::packedRowBytes(width, height, 1, &rowBytes); !r.ok()) return r;
    // faxRows refers to rows and is declared after it, so it is destroyed first. A rowOrder of 1
    // is read as top-down.
    FaxRows faxRows(rows, height, bitmap->rowOrder == 1, static_cast<size_t>(rowBytes));
    codecs::CodecFileOutput sink(file);
    // The rows are fetched, inverted and coded inside this call. finishRows runs afterwards, when
    // rows is destroyed, and by then sink is already gone.
    return codecs::encodeFax({width, height, bitmap->yResolution, mode}, faxRows, sink);
}

} // namespace

extern "C" int32_t Q_SaveRawFax(SaveRequest* request, int32_t file, KernelBitmap* bitmap,
                                int32_t bitsPerPixel, int32_t faxCode, int32_t flags,
                                int32_t conversionValueA, int32_t conversionValueB, int32_t,
                                int32_t, int32_t, int32_t) {
    // Exceptions, such as a failed allocation of the row copy, become a result here; unwinding
    // still ends the prepareRows cycle through the destructor of PreparedRows.
    try {
        return saveRawFax(request, file, bitmap, bitsPerPixel, faxCode, flags, conversionValueA,
                          conversionValueB)
            .code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}
