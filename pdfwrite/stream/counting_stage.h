// SPDX-License-Identifier: AGPL-3.0-or-later
// Counts the bytes that pass on to the next stage: the length of a stream
// as it stands in the file.
#pragma once

#include "base/result.h"
#include "pdfwrite/stream/byte_sink.h"

#include <cstdint>

class CountingStage final : public ByteSink {
  public:
    explicit CountingStage(ByteSink& next) : next_(next) {}
    [[nodiscard]] Result write(const uint8_t* data, size_t length) override {
        const Result result = next_.write(data, length);
        if (result.ok()) {
            count_ += static_cast<int64_t>(length);
        }
        return result;
    }
    [[nodiscard]] Result finish() override { return next_.finish(); }
    [[nodiscard]] int64_t count() const { return count_; }

  private:
    ByteSink& next_;
    int64_t count_ = 0;
};
