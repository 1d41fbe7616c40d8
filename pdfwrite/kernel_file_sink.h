// The end of every stream chain: writes into a kernel file handle at its
// current position and refuses to take the file past its size limit.
#pragma once

#include "pdfwrite/byte_sink.h"

#include <cstdint>

// The header fields, offsets and lengths of a file are signed 32-bit, so a
// file may not grow past this many bytes.
inline constexpr int64_t kMaxPdfFileBytes = INT32_MAX;

class KernelFileSink final : public ByteSink {
  public:
    // startPosition is the handle's position now; limit the largest file
    // length allowed (kMaxPdfFileBytes, smaller in tests).
    KernelFileSink(int32_t handle, int64_t startPosition, int64_t limit = kMaxPdfFileBytes)
        : handle_(handle), position_(startPosition), limit_(limit) {}
    // kResultInvalidRequest when the bytes would take the file past the
    // limit (nothing is written then), kResultWriteFailed on a short write.
    [[nodiscard]] int32_t write(const uint8_t* data, size_t length) override;
    [[nodiscard]] int32_t finish() override;
    // The position after the last byte written.
    [[nodiscard]] int64_t position() const { return position_; }

  private:
    int32_t handle_;
    int64_t position_;
    int64_t limit_;
};
