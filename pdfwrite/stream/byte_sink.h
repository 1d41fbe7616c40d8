// SPDX-License-Identifier: AGPL-3.0-or-later
// The interface every stage of a stream writer shares: the image or palette
// bytes go through a short chain of stages (text encoding, RC4, counting)
// into the target file. A stage never owns the next one.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    // Takes length bytes. Gives 1, or a negative result (kResultWriteFailed
    // when the file took fewer bytes, kResultInvalidRequest when the file
    // would pass its size limit, kResultNoMemory).
    [[nodiscard]] virtual Result write(const uint8_t* data, size_t length) = 0;
    // Flushes what the stage still holds and writes its end marker, if it
    // has one. Called once, after the last write; gives 1 or a negative
    // result. Destroying a stage never writes.
    [[nodiscard]] virtual Result finish() = 0;
};
