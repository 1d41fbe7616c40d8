// SPDX-License-Identifier: AGPL-3.0-or-later
#include "test_images.h"

#include <algorithm>
#include <cmath>

namespace codectest {
namespace {

// A small fixed generator, the same on every machine.
struct Random {
    // Must not be zero: the shifts and xors in next would then give zero forever. Callers set the
    // lowest bit with | 1, so seeds 2 and 3 start the same sequence.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Gives 0 to n - 1; n must be positive. Each call advances the state, so adding, removing or
    // reordering calls changes every later random choice in an image.
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

// Points outside the image are ignored, so shapes may run over the border. Pixel 0 is the top bit:
// x = 10 sets 0x20 in byte 1.
void setBit(PackedImage& image, int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height) {
        image.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

// Replaces one sample and keeps its neighbours in the byte. With 2 bits and x = 5, perByte is 4,
// the byte is 1, the shift 4 and the mask 0x30. Coordinates are not checked, and more than 8 bits
// would make perByte zero.
void setSample(PackedImage& image, int32_t x, int32_t y, uint32_t value) {
    const int bits = image.bitsPerPixel;
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    uint8_t& byte = image.row(y)[x / perByte];
    const uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    byte = static_cast<uint8_t>((byte & ~mask) | ((value << shift) & mask));
}

} // namespace

PackedImage blankImage(int32_t width, int32_t height, int32_t bitsPerPixel) {
    PackedImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    // Rows round up to whole bytes: 10 pixels of 1 bit take 2 bytes. The zero fill means white in
    // the ink images and black in the gray ones.
    image.stride = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
    image.bytes.assign(image.stride * height, 0);
    return image;
}

PackedImage textPage(int32_t width, int32_t height, uint32_t seed) {
    PackedImage page = blankImage(width, height, 1);
    Random random{seed | 1};
    // A font of 60 glyphs, each a few strokes on a 5 x 7 grid.
    constexpr int kGlyphs = 60, kCell = 4, kColumns = 5, kRows = 7;
    std::vector<std::vector<std::pair<int, int>>> font(kGlyphs);
    for (auto& glyph : font) {
        int cx = random.below(kColumns), cy = random.below(kRows);
        // A glyph is a random walk of 6 to 13 cells; a step that would leave the grid turns back
        // instead (column 4 goes to 3). Cells may be visited twice.
        const int strokes = 6 + random.below(8);
        for (int s = 0; s < strokes; ++s) {
            glyph.emplace_back(cx, cy);
            switch (random.below(4)) {
            case 0:
                cx = cx + 1 < kColumns ? cx + 1 : cx - 1;
                break;
            case 1:
                cx = cx > 0 ? cx - 1 : cx + 1;
                break;
            case 2:
                cy = cy + 1 < kRows ? cy + 1 : cy - 1;
                break;
            default:
                cy = cy > 0 ? cy - 1 : cy + 1;
                break;
            }
        }
    }
    // 24 x 42 pixels: the 20 x 28 grid plus the gaps between glyphs and lines.
    const int glyphWidth = kColumns * kCell + 4, lineHeight = kRows * kCell + 14;
    const int margin = width / 12;
    for (int top = margin; top + lineHeight < height - margin; top += lineHeight) {
        int x = margin;
        while (x + glyphWidth < width - margin) {
            const int wordLength = 2 + random.below(8);
            for (int g = 0; g < wordLength && x + glyphWidth < width - margin; ++g) {
                for (auto [gx, gy] : font[random.below(kGlyphs)]) {
                    // Each cell is painted 5 x 5 although cells lie 4 apart, so neighbouring cells
                    // overlap by a pixel and join into strokes.
                    for (int dy = 0; dy < kCell + 1; ++dy) {
                        for (int dx = 0; dx < kCell + 1; ++dx) {
                            setBit(page, x + gx * kCell + dx, top + gy * kCell + dy);
                        }
                    }
                }
                x += glyphWidth;
            }
            // One empty glyph width separates words.
            x += glyphWidth;
        }
    }
    return page;
}

PackedImage scannedPage(int32_t width, int32_t height, uint32_t seed) {
    const PackedImage clean = textPage(width, height, seed);
    PackedImage page = clean;
    // The multiplication wraps modulo 2^32 and, for small nonzero seeds, starts this generator
    // elsewhere than the one in textPage.
    Random random{(seed * 2654435761u) | 1};
    // Reads the untouched copy, so a flipped pixel doesn't create new edges for the pixels after
    // it. Outside the page counts as no ink.
    auto ink = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < width && y < height && sampleAt(clean, x, y) == 1;
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool here = ink(x, y);
            const bool edge = here != ink(x + 1, y) || here != ink(x, y + 1) ||
                              here != ink(x - 1, y) || here != ink(x, y - 1);
            // A pixel with a differing neighbour flips with a chance of 1 in 4; any pixel not
            // flipped by that draw still has 1 in 20000 as a speck.
            if ((edge && random.below(4) == 0) || random.below(20000) == 0) {
                page.row(y)[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return page;
}

PackedImage noisePage(int32_t width, int32_t height, uint32_t seed) {
    PackedImage page = blankImage(width, height, 1);
    Random random{seed | 1};
    // Fills whole bytes, so unused bits at the end of a row are random too.
    for (auto& byte : page.bytes) {
        byte = static_cast<uint8_t>(random.next() >> 7);
    }
    return page;
}

PackedImage grayPicture(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t seed) {
    PackedImage image = blankImage(width, height, bitsPerPixel);
    Random random{seed | 1};
    const uint32_t top = (1u << bitsPerPixel) - 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // A slow wave plus a checkerboard of 17 x 11 pixel tiles for hard edges; the noise on
            // the next line stays within 0.025 of full scale.
            double v = 0.5 + 0.35 * std::sin(x * 0.05 + y * 0.02) + 0.1 * ((x / 17 + y / 11) % 2);
            v += (random.below(100) - 50) / 2000.0;
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            // Rounds to the nearest level: with 4 bits the top is 15, and 0.5 becomes 8.
            setSample(image, x, y, static_cast<uint32_t>(std::lround(v * top)));
        }
    }
    return image;
}

PackedImage photoPicture(int32_t width, int32_t height, uint32_t seed) {
    PackedImage image = blankImage(width, height, 24);
    Random random{seed | 1};
    const double cx = width * 0.6, cy = height * 0.4, radius = std::min(width, height) * 0.3;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = image.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const double d = std::hypot(x - cx, y - cy);
            // A cone of light, 1 at the centre and falling to 0 at the radius.
            const double disc = d < radius ? 1.0 - d / radius : 0.0;
            double r = 0.2 + 0.5 * fy + 0.25 * disc + 0.05 * std::sin(x * 0.013);
            double g = 0.3 + 0.3 * fx * fy + 0.3 * std::sin(fx * 6.0 + fy * 2.0) * 0.5 + 0.2 * disc;
            double b = 0.6 - 0.4 * fy + 0.1 * std::cos(y * 0.011) + 0.1 * disc;
            // Drawn once per pixel and added to all three channels, so the noise changes
            // brightness rather than hue.
            const double noise = (random.below(64) - 32) / 2500.0;
            auto byte = [&](double v) {
                v += noise;
                v = v < 0 ? 0 : v > 1 ? 1 : v;
                return static_cast<uint8_t>(std::lround(v * 255));
            };
            row[3 * x] = byte(r);
            row[3 * x + 1] = byte(g);
            row[3 * x + 2] = byte(b);
        }
    }
    return image;
}

// Takes 24-bit pictures only, since it steps three bytes per pixel. Works on a copy; applying it
// twice gives the original back.
PackedImage swappedRedBlue(const PackedImage& picture) {
    PackedImage swapped = picture;
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = swapped.row(y);
        for (int32_t x = 0; x < picture.width; ++x) {
            std::swap(row[3 * x], row[3 * x + 2]);
        }
    }
    return swapped;
}

// The reverse of setSample, with the same shift: for 2 bits and x = 5 it reads bits 4 and 5 of
// byte 1. Coordinates must lie inside the image.
uint32_t sampleAt(const PackedImage& image, int32_t x, int32_t y) {
    const int bits = image.bitsPerPixel;
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    return (image.row(y)[x / perByte] >> shift) & ((1u << bits) - 1);
}

} // namespace codectest
