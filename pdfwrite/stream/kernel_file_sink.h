// SPDX-License-Identifier: AGPL-3.0-or-later
// The end of every stream chain: writes into a kernel file handle at its
// current position and refuses to take the file past its size limit. The
// bytes go out in writes that end on 64 KiB boundaries of the file: small
// pieces are gathered up to the next boundary, and the whole 64 KiB spans
// of a large piece are written straight from the caller's memory. Writes
// that keep to the boundaries let the system cache, write back and later
// drop the file in large pages; rows written as they come (a 7,650-byte
// row beside a 61,200-byte remainder) made syncing and replacing the file
// a third slower. finish() writes what is left, and a sink destroyed
// without finish() drops it.
#pragma once

#include "base/result.h"
#include "pdfwrite/stream/byte_sink.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The header fields, offsets and lengths of a file are signed 32-bit, so a
// file may not grow past this many bytes.
inline constexpr int64_t kMaxPdfFileBytes = INT32_MAX;

class KernelFileSink final : public ByteSink {
  public:
    // startPosition is the handle's position now; limit the largest file
    // length allowed (kMaxPdfFileBytes, smaller in tests).
    KernelFileSink(int32_t handle, int64_t startPosition, int64_t limit = kMaxPdfFileBytes)
        : handle_(handle), position_(startPosition), limit_(limit) {}
    KernelFileSink(KernelFileSink&&) = default;
    // kResultInvalidRequest when the bytes would take the file past the
    // limit (nothing is written then), kResultWriteFailed on a short write.
    [[nodiscard]] Result write(const uint8_t* data, size_t length) override;
    [[nodiscard]] Result finish() override;
    // The position after the last byte taken.
    [[nodiscard]] int64_t position() const { return position_; }

  private:
    static constexpr size_t kBufferSize = 64 * 1024;
    [[nodiscard]] Result flush();
    [[nodiscard]] Result writeThrough(const uint8_t* data, size_t length);

    int32_t handle_;
    int64_t position_;
    int64_t limit_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
};
