// SPDX-License-Identifier: AGPL-3.0-or-later
// A codec output that writes through a kernel file handle at its current
// position.
// Header only: the kernel's file services are linked by whoever uses it.
#pragma once

#include "base/result.h"
#include "companions/codecs/codec_io.h"
#include <pdffilter/kernel_services.h>

#include <climits>

namespace codecs {

class CodecFileOutput final : public CodecOutput {
  public:
    explicit CodecFileOutput(int32_t handle) : handle_(handle) {}
    [[nodiscard]] int32_t write(const uint8_t* bytes, size_t count) override {
        while (count > 0) {
            const int32_t piece = count > size_t{1} << 30 ? 1 << 30 : static_cast<int32_t>(count);
            if (kernelFileWrite(handle_, bytes, piece) != piece) {
                return kResultWriteFailed.code();
            }
            bytes += piece;
            count -= static_cast<size_t>(piece);
        }
        return kResultOk.code();
    }

  private:
    int32_t handle_;
};

} // namespace codecs
