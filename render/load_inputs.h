// SPDX-License-Identifier: AGPL-3.0-or-later
// What the load paths need from outside the interpreter: a file name that
// the interpreter can open (a temporary copy of input that only the kernel
// can read), and the size of a PDF page.
#pragma once

#include "base/result.h"
#include "platform/win_api.h"

#include <cstdint>

// The name handed to the interpreter, and the temporary copy behind it,
// which is deleted when the object goes away.
class PreparedInput {
  public:
    PreparedInput() = default;
    PreparedInput(const PreparedInput&) = delete;
    PreparedInput& operator=(const PreparedInput&) = delete;
    ~PreparedInput();

    [[nodiscard]] const char* name() const { return name_; }
    char* buffer() { return name_; }
    int32_t* createdFlag() { return &created_; }

  private:
    char name_[kMaxPath] = {};
    int32_t created_ = 0;
};

// Above 0 when input names a file that the interpreter can open: the name
// itself, or a temporary copy for input that only the kernel can read and
// for names with ":", "*" or "?" (which the interpreter's permission list
// cannot hold literally) or with a path element that begins with "%" (which
// the interpreter refuses to open).
// The temporary copy's results otherwise; a name too long for the 260-byte
// buffers gives kResultInvalidRequest.
[[nodiscard]] Result prepareLoadInput(const char* fileName, PreparedInput* input);

// The size of page (raised to 1, lowered to the page count) from its media
// box, in pixels at the resolutions. 1, or the inspection's failure code.
[[nodiscard]] Result measurePdfPage(const char* fileName, int32_t xResolution, int32_t yResolution,
                                    int32_t page, const char* password, float* widthPixels,
                                    float* heightPixels);
