// SPDX-License-Identifier: AGPL-3.0-or-later
// Encrypts a stream with RC4 on its way to the next stage. One keystream
// runs from the first byte written to the last, across every piece, so a
// stream written in pieces decrypts as one.
#pragma once

#include "base/result.h"
#include "pdfwrite/stream/byte_sink.h"

#include <nettle/arcfour.h>

#include <cstddef>
#include <cstdint>

class Rc4Stage final : public ByteSink {
  public:
    // key: the object's key (objectKey), 1 to 16 bytes.
    Rc4Stage(const uint8_t* key, size_t keyLength, ByteSink& next);
    ~Rc4Stage() override;
    Rc4Stage(const Rc4Stage&) = delete;
    Rc4Stage& operator=(const Rc4Stage&) = delete;
    // The caller's bytes stay as they are; the stage encrypts a copy.
    [[nodiscard]] Result write(const uint8_t* data, size_t length) override;
    [[nodiscard]] Result finish() override { return next_.finish(); }

  private:
    static constexpr size_t kPieceSize = 16 * 1024;
    arcfour_ctx state_{};
    ByteSink& next_;
    uint8_t piece_[kPieceSize];
};
