// Binary PNM: P4 for black and white (1 = black), P5 for gray, P6 for
// colour, maxval 255.
#include "base/result.h"
#include "kernel/images/image_writers.h"

#include <vector>

namespace kernel {

int32_t writePnm(FILE* file, const KernelBitmap* bitmap, ImageColor color) {
    const char variant = color == ImageColorMono ? '4' : color == ImageColorGray ? '5' : '6';
    if (std::fprintf(file, "P%c\n%d %d\n%s", variant, bitmap->width, bitmap->height,
                     variant == '4' ? "" : "255\n") < 0) {
        return kResultWriteFailed.code();
    }
    std::vector<uint8_t> row(rowBytes(bitmap, color));
    std::vector<uint8_t> scratch;
    for (int32_t y = 0; y < bitmap->height; ++y) {
        rowOf(bitmap, y, color, row.data(), scratch);
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) {
            return kResultWriteFailed.code();
        }
    }
    return kResultOk.code();
}

} // namespace kernel
