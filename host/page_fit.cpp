#include "host/page_fit.h"

#include "base/result.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace host {

namespace {

struct NamedSize {
    const char* name;
    double width; // points
    double height;
};

constexpr double kPointsPerMm = 72.0 / 25.4;

constexpr NamedSize kNamedSizes[] = {
    {"a3", 297 * kPointsPerMm, 420 * kPointsPerMm},
    {"a4", 210 * kPointsPerMm, 297 * kPointsPerMm},
    {"a5", 148 * kPointsPerMm, 210 * kPointsPerMm},
    {"letter", 612, 792},
    {"legal", 612, 1008},
};

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The palette index nearest to white among the entries in use of a
// paletted bitmap.
int32_t whiteIndex(const KernelBitmap& image) {
    const uint8_t* palette = kernelBitmapPaletteEntries(&image);
    const int32_t entries = image.colorCount > 0
                                ? std::min(image.colorCount, 1 << image.bitsPerPixel)
                                : 1 << image.bitsPerPixel;
    int32_t best = 0;
    int32_t bestSum = -1;
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t sum = palette[4 * i] + palette[4 * i + 1] + palette[4 * i + 2];
        if (sum > bestSum) {
            bestSum = sum;
            best = i;
        }
    }
    return best;
}

// The byte that repeats index across a row of the given depth.
uint8_t fillByte(int32_t bits, int32_t index) {
    switch (bits) {
    case 1:
        return index != 0 ? 0xFF : 0x00;
    case 2:
        return static_cast<uint8_t>(index * 0x55);
    case 4:
        return static_cast<uint8_t>(index * 0x11);
    case 8:
        return static_cast<uint8_t>(index);
    default:
        return 0xFF; // white in every channel
    }
}

} // namespace

bool parseDecimal(std::string_view text, double low, double high, double& value) {
    // Digits, at most one point, digits: no exponents, signs or "inf".
    size_t digits = 0;
    size_t points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || points > 1) {
        return false;
    }
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || at != end || !(number >= low) || !(number <= high)) {
        return false;
    }
    value = number;
    return true;
}

std::string parsePageSize(std::string_view text, PageSize& size) {
    const std::string name = lowered(text);
    for (const NamedSize& named : kNamedSizes) {
        if (name == named.name) {
            size = {named.width, named.height};
            return {};
        }
    }
    const std::string message = "--pagesize takes A3, A4, A5, Letter, Legal or WxH with mm, cm, "
                                "in or pt, such as 210x297mm";
    // Each side may carry its unit ("8.5inx11in"); a side without one takes
    // the other's, and points when neither has one.
    const size_t x = name.find('x');
    if (x == std::string::npos) {
        return message;
    }
    double sides[2] = {0, 0};
    double factors[2] = {0, 0};
    const std::string_view parts[2] = {std::string_view(name).substr(0, x),
                                       std::string_view(name).substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        std::string_view part = parts[i];
        for (const auto& [unit, points] : {std::pair<const char*, double>{"mm", kPointsPerMm},
                                           {"cm", 10 * kPointsPerMm},
                                           {"in", 72.0},
                                           {"pt", 1.0}}) {
            if (part.size() > 2 && part.substr(part.size() - 2) == unit) {
                factors[i] = points;
                part.remove_suffix(2);
                break;
            }
        }
        if (!parseDecimal(part, 0.01, 1e6, sides[i])) {
            return message;
        }
    }
    const double fallback = factors[1] != 0 ? factors[1] : factors[0] != 0 ? factors[0] : 1.0;
    const double width = sides[0] * (factors[0] != 0 ? factors[0] : fallback);
    const double height = sides[1] * (factors[1] != 0 ? factors[1] : fallback);
    // The largest page a PDF reader takes is 200 inches a side.
    constexpr double kLargestPage = 14400;
    size = {width, height};
    if (size.width < 1 || size.height < 1 || size.width > kLargestPage ||
        size.height > kLargestPage) {
        return "--pagesize: a page side must be from 1 to 14400 points (200 inches)";
    }
    return {};
}

int32_t fitOnPage(const KernelBitmap& image, const PageSize& page, KernelBitmap& canvas) {
    const double imageWidth = image.width * 72.0 / image.xResolution;
    const double imageHeight = image.height * 72.0 / image.yResolution;
    const double scale = std::min(page.width / imageWidth, page.height / imageHeight);
    // The resolution at which the image shows at the fitted size, rounded
    // up to whole dots per inch so that the image still fits.
    const auto xResolution =
        std::max<int32_t>(1, static_cast<int32_t>(std::ceil(image.xResolution / scale - 1e-9)));
    const auto yResolution =
        std::max<int32_t>(1, static_cast<int32_t>(std::ceil(image.yResolution / scale - 1e-9)));
    // Rounded down, so that the page, rounded up to whole points by the
    // writer, is not larger than asked for by more than that rounding.
    const auto width = std::max<int32_t>(
        image.width, static_cast<int32_t>(std::floor(page.width * xResolution / 72.0 + 1e-9)));
    const auto height = std::max<int32_t>(
        image.height, static_cast<int32_t>(std::floor(page.height * yResolution / 72.0 + 1e-9)));
    if (auto r = kernelBitmapCreate(&canvas, width, height, image.bitsPerPixel, 1); r < 1) {
        return r;
    }
    canvas.xResolution = xResolution;
    canvas.yResolution = yResolution;
    const int32_t bits = image.bitsPerPixel;
    int32_t white = 0;
    if (bits <= 8) {
        // The palette and the count of its entries in use, as the image has them.
        std::memcpy(kernelBitmapPaletteEntries(&canvas), kernelBitmapPaletteEntries(&image),
                    static_cast<size_t>(4) << bits);
        canvas.colorCount = image.colorCount;
        white = whiteIndex(image);
    }
    // Whole bytes: the left margin is a multiple of 8 pixels.
    const int32_t left = (width - image.width) / 2 / 8 * 8;
    const int32_t top = (height - image.height) / 2;
    const size_t rowBytes = static_cast<size_t>(canvas.bytesPerLine);
    const size_t imageBytes = (static_cast<size_t>(image.width) * bits + 7) / 8;
    const size_t leftBytes = static_cast<size_t>(left) * bits / 8;
    const int32_t tailBits = static_cast<int32_t>(static_cast<int64_t>(image.width) * bits % 8);
    const uint8_t fill = fillByte(bits, white);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = kernelBitmapRowAt(&canvas, y);
        std::memset(row, fill, rowBytes);
        const int32_t imageRow = y - top;
        if (imageRow < 0 || imageRow >= image.height) {
            continue;
        }
        const uint8_t* source = kernelBitmapRowAt(&image, imageRow);
        uint8_t* target = row + leftBytes;
        std::memcpy(target, source, imageBytes);
        if (tailBits != 0) {
            // The last byte's bits past the image are the canvas's white.
            const auto keep = static_cast<uint8_t>(0xFF << (8 - tailBits));
            target[imageBytes - 1] =
                static_cast<uint8_t>((source[imageBytes - 1] & keep) | (fill & ~keep));
        }
    }
    return kResultOk.code();
}

} // namespace host
