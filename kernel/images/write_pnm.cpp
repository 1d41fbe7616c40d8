// SPDX-License-Identifier: AGPL-3.0-or-later
// Binary PNM: P4 for black and white (1 = black), P5 for gray, P6 for
// colour, maxval 255.
#include "base/result.h"
#include "kernel/images/image_writers.h"

#include <algorithm>
#include <vector>

namespace kernel {

namespace {

// Rows are converted into a block of about this many bytes and the block
// written at once: a page goes out in a few large writes, not one a row.
constexpr size_t kBlockBytes = size_t{1} << 20;

} // namespace

int32_t writePnm(FILE* file, const KernelBitmap* bitmap, ImageColor color) {
    const char variant = color == ImageColorMono ? '4' : color == ImageColorGray ? '5' : '6';
    if (std::fprintf(file, "P%c\n%d %d\n%s", variant, bitmap->width, bitmap->height,
                     variant == '4' ? "" : "255\n") < 0) {
        return kResultWriteFailed.code();
    }
    const size_t rowSize = rowBytes(bitmap, color);
    const auto height = static_cast<size_t>(bitmap->height);
    const size_t blockRows = std::clamp<size_t>(kBlockBytes / rowSize, 1, height);
    std::vector<uint8_t> block(blockRows * rowSize);
    std::vector<uint8_t> scratch;
    for (size_t first = 0; first < height; first += blockRows) {
        const size_t rows = std::min(blockRows, height - first);
        for (size_t i = 0; i < rows; ++i) {
            rowOf(bitmap, static_cast<int32_t>(first + i), color, block.data() + i * rowSize,
                  scratch);
        }
        if (std::fwrite(block.data(), rowSize, rows, file) != rows) {
            return kResultWriteFailed.code();
        }
    }
    return kResultOk.code();
}

} // namespace kernel
