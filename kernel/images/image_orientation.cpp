// SPDX-License-Identifier: AGPL-3.0-or-later
// The eight orientations of a TIFF or Exif orientation tag, applied to
// decoded samples. Tag value v says where the stored row 0 and column 0
// show: 1 top and left, 2 top and right, 3 bottom and right, 4 bottom and
// left, 5 left and top, 6 right and top, 7 right and bottom, 8 left and
// bottom.
#include "kernel/images/decoded_image.h"

#include <pdffilter/kernel.h>

#include <cstring>
#include <utility>

namespace kernel {

namespace {

// The stored pixel that shows at (x, y) of the upright picture, for a
// stored picture of width x height.
struct StoredAt {
    int32_t orientation;
    size_t width;
    size_t height;
    void operator()(size_t x, size_t y, size_t& sx, size_t& sy) const {
        switch (orientation) {
        case 2:
            sx = width - 1 - x, sy = y;
            break;
        case 3:
            sx = width - 1 - x, sy = height - 1 - y;
            break;
        case 4:
            sx = x, sy = height - 1 - y;
            break;
        case 5:
            sx = y, sy = x;
            break;
        case 6:
            sx = y, sy = height - 1 - x;
            break;
        case 7:
            sx = width - 1 - y, sy = height - 1 - x;
            break;
        case 8:
            sx = width - 1 - y, sy = x;
            break;
        default:
            sx = x, sy = y;
            break;
        }
    }
};

// Packed bilevel rows become one sample per pixel (0 black, 1 white).
void unpackBilevel(DecodedImage& image) {
    const auto width = static_cast<size_t>(image.width);
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> samples(width * static_cast<size_t>(image.height));
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        const uint8_t* row = image.samples.data() + y * rowBytes;
        for (size_t x = 0; x < width; ++x) {
            samples[y * width + x] = static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1);
        }
    }
    image.samples = std::move(samples);
    image.packedBits = 0;
}

} // namespace

void orientUpright(DecodedImage& image) {
    const int32_t orientation = image.orientation;
    image.orientation = 1;
    if (orientation < 2 || orientation > 8 || image.width <= 0 || image.height <= 0) {
        return;
    }
    if (image.packedBits == 1) {
        unpackBilevel(image);
    }
    const size_t channels = image.kind == SampleKind::Rgb ? 3 : 1;
    const auto width = static_cast<size_t>(image.width);
    const auto height = static_cast<size_t>(image.height);
    const bool swapsSides = orientation >= 5;
    const size_t uprightWidth = swapsSides ? height : width;
    const size_t uprightHeight = swapsSides ? width : height;
    const StoredAt storedAt{orientation, width, height};
    std::vector<uint8_t> upright(image.samples.size());
    for (size_t y = 0; y < uprightHeight; ++y) {
        for (size_t x = 0; x < uprightWidth; ++x) {
            size_t sx = 0, sy = 0;
            storedAt(x, y, sx, sy);
            std::memcpy(&upright[(y * uprightWidth + x) * channels],
                        &image.samples[(sy * width + sx) * channels], channels);
        }
    }
    image.samples = std::move(upright);
    if (swapsSides) {
        std::swap(image.width, image.height);
        std::swap(image.xResolution, image.yResolution);
    }
    image.notes |= kImageNoteTurnedUpright;
}

} // namespace kernel
