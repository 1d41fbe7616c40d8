// SPDX-License-Identifier: AGPL-3.0-or-later
// The rows of the save's bitmap, top row first, as the row services deliver
// them converted to the save's depth.
#pragma once

#include "pdfwrite/save_context.h"

#include <cstdint>

// Bytes of one delivered row: (bitsPerPixel x width of the prepared bitmap
// + 7) / 8, or -1 when the prepared bitmap is missing. The PDF writer keeps
// rows in 16 bits, so a result above 65,535 is refused by the save driver.
[[nodiscard]] int64_t deliveredRowLength(const SaveContext& context);

class RowSource {
  public:
    explicit RowSource(SaveContext& context);
    // Points row at the next row, in the row services' own buffer (valid
    // until the next call), and gives its length; 0 once every row has
    // been given; -1 when getRow fails (its result is in
    // lastServiceResult()).
    [[nodiscard]] int32_t next(const uint8_t** row);
    [[nodiscard]] int32_t rowLength() const { return rowLength_; }
    [[nodiscard]] int32_t lastServiceResult() const { return lastServiceResult_; }

  private:
    SaveContext& context_;
    int32_t nextRow_;
    int32_t rowLength_;
    int32_t height_;
    int32_t step_; // +1 for top-down storage, -1 for bottom-up
    int32_t lastServiceResult_ = 1;
};
