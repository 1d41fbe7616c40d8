// SPDX-License-Identifier: AGPL-3.0-or-later
// A page image that arrives already coded (fltSaveCoded): its bytes go into
// the image stream as they are, in place of what the JPEG coder would give.
#pragma once

#include "pdfwrite/coded/jpeg_frame.h"

#include <cstddef>
#include <cstdint>

struct CodedPicture {
    const uint8_t* bytes = nullptr; // the host's, kept for the call
    size_t count = 0;
    JpegFrame frame;
    // Dots per inch of the page, as a bitmap's resolution (0: the default).
    int32_t xResolution = 0;
    int32_t yResolution = 0;
};
