// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/load_request_check.h"

#include "base/result.h"
#include "render/display_formats.h"

#include <cstdint>

// Tests the bitmap's shape against the request's depth, reading both records unchecked, so
// checkRequest rules out null pointers before it calls this.
Result checkLoadBitmap(const LoadRequest* request) {
    const KernelBitmap& bitmap = *request->bitmap;
    const int32_t depth = request->fileInfo->bitsPerPixel;
    if (request->rowCallback == nullptr || bitmap.width < 1 || bitmap.height < 1 ||
        bitmap.bitsPerPixel != depth || bitmap.bytesPerLine < 1) {
        return kResultInvalidRequest;
    }
    // The longest row a delivery hands over for this width.
    const int64_t rowBits = formatBitCount(deliveredFormatForDepth(depth));
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits make 240 bits, so 8 words or 32 bytes.
    const int64_t rowBytes = (static_cast<int64_t>(bitmap.width) * rowBits + 31) / 32 * 4;
    return bitmap.bytesPerLine <= rowBytes ? kResultOk : kResultInvalidRequest;
}
