// SPDX-License-Identifier: AGPL-3.0-or-later
// Fuzz target for fltSaveCoded: arbitrary bytes as a JPEG file. The marker
// reader either refuses them or gives a frame a page can describe, and a
// save of what it takes succeeds (no size it declares is allocated).
#include "fuzz/support/fuzz_files.h"
#include "pdfwrite/coded/jpeg_frame.h"
#include <pdffilter/pdffilter.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JpegFrame frame;
    const Result read = readJpegFrame(data, size, frame);
    if (!read.ok()) {
        return 0;
    }
    if (frame.width < 1 || frame.width > 65535 || frame.height < 1 || frame.height > 65535 ||
        frame.precision != 8 ||
        (frame.components != 1 && frame.components != 3 && frame.components != 4)) {
        std::abort();
    }
    const std::string path = fuzzsupport::privateFolder() + "/coded.pdf";
    FileOptions options{};
    options.pageNumber = 1;
    options.flags = kSaveOptionPagePoints;
    SaveRequest request{};
    request.fileName = path.c_str();
    request.format = kSaveFormatJpeg;
    request.saveOptions = &options;
    CodedImage image{};
    image.size = sizeof image;
    image.coding = kCodedImageJpeg;
    image.bytes = data;
    image.byteCount = static_cast<uint32_t>(size);
    if (fltSaveCoded(&request, &image) != PDFFILTER_RESULT_OK ||
        request.bitsPerPixel != (frame.components == 1 ? 8 : 24)) {
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
