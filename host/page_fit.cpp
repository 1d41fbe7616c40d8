// SPDX-License-Identifier: AGPL-3.0-or-later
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
    double width; // whole points, as readers round the standard sizes
    double height;
};

constexpr NamedSize kNamedSizes[] = {
    {"a3", 842, 1191},    {"a4", 595, 842},     {"a5", 420, 595},
    {"letter", 612, 792}, {"legal", 612, 1008},
};

constexpr double kPointsPerMm = 72.0 / 25.4;
// The largest page a PDF reader takes is 200 inches a side.
constexpr double kLargestPage = 14400;
// The canvas is about the page at 73 to 146 dpi whatever the repeats; this
// only bounds the search for a tiny image on a large page.
constexpr int32_t kMostRepeats = 4096;

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// A length with an optional unit (mm, cm, in, pt) into points; unit is
// the factor found, 0 when none.
bool parseLength(std::string_view text, double low, double& points, double& unit) {
    unit = 0;
    for (const auto& [name, factor] : {std::pair<const char*, double>{"mm", kPointsPerMm},
                                       {"cm", 10 * kPointsPerMm},
                                       {"in", 72.0},
                                       {"pt", 1.0}}) {
        if (text.size() > 2 && text.substr(text.size() - 2) == name) {
            unit = factor;
            text.remove_suffix(2);
            break;
        }
    }
    return parseDecimal(text, low, 1e6, points);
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

// The stored value of pixel x of a row: a palette index, or blue, green,
// red packed as the row holds them.
uint32_t storedAt(const uint8_t* row, int32_t x, int32_t bits) {
    if (bits >= 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    const int32_t perByte = 8 / bits;
    const int32_t shift = 8 - bits * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1u << bits) - 1);
}

// The canvas resolution and size on one axis: the image's dpi divided by
// the scale, its pixels repeated `repeats` times, the canvas covering
// `points` exactly once rounded up (which needs a canvas pixel of less
// than a point, or whole points of canvas pixels).
struct Axis {
    int32_t resolution = 0;
    int32_t pixels = 0; // the canvas's
};

Axis planAxis(double points, double imageDpi, double scale, int32_t repeats, bool coverAtLeast) {
    const double exact = imageDpi * repeats / scale;
    // Into: rounded up, so that the image still fits; fill: rounded down,
    // so that it still covers.
    const double rounded = coverAtLeast ? std::floor(exact + 1e-9) : std::ceil(exact - 1e-9);
    Axis axis;
    axis.resolution = std::max<int32_t>(1, static_cast<int32_t>(rounded));
    axis.pixels = std::max<int32_t>(
        1, static_cast<int32_t>(std::floor(points * axis.resolution / 72.0 + 1e-9)));
    return axis;
}

// True when the writer's rounding up of pixels x 72 / dpi gives points.
bool coversExactly(const Axis& axis, double points) {
    const double shown = axis.pixels * 72.0 / axis.resolution;
    return std::ceil(shown - 1e-9) == std::round(points);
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
    std::string name = lowered(text);
    const bool turned = name.size() > 2 && name.substr(name.size() - 2) == "^t";
    if (turned) {
        name.resize(name.size() - 2);
    }
    for (const NamedSize& named : kNamedSizes) {
        if (name == named.name) {
            size =
                turned ? PageSize{named.height, named.width} : PageSize{named.width, named.height};
            return {};
        }
    }
    const std::string message = "--pagesize takes A3, A4, A5, Letter, Legal (^T for landscape) "
                                "or WxH with mm, cm, in or pt, such as 210x297mm";
    // Each side may carry its unit ("8.5inx11in"); a side without one takes
    // the other's, and points when neither has one.
    const size_t x = name.find('x');
    if (x == std::string::npos || turned) {
        return message;
    }
    double sides[2] = {0, 0};
    double units[2] = {0, 0};
    const std::string_view parts[2] = {std::string_view(name).substr(0, x),
                                       std::string_view(name).substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        if (!parseLength(parts[i], 0.01, sides[i], units[i])) {
            return message;
        }
    }
    const double fallback = units[1] != 0 ? units[1] : units[0] != 0 ? units[0] : 1.0;
    // The page is whole points: the nearest ones.
    size = {std::round(sides[0] * (units[0] != 0 ? units[0] : fallback)),
            std::round(sides[1] * (units[1] != 0 ? units[1] : fallback))};
    if (size.width < 1 || size.height < 1 || size.width > kLargestPage ||
        size.height > kLargestPage) {
        return "--pagesize: a page side must be from 1 to 14400 points (200 inches)";
    }
    return {};
}

std::string parsePageFit(std::string_view text, PageFit& fit) {
    if (text == "into") {
        fit = PageFit::Into;
    } else if (text == "fill") {
        fit = PageFit::Fill;
    } else if (text == "exact") {
        fit = PageFit::Exact;
    } else {
        return "--fit takes into, fill or exact";
    }
    return {};
}

std::string parseBorder(std::string_view text, PageSize& border) {
    const std::string value = lowered(text);
    const size_t colon = value.find(':');
    const std::string_view parts[2] = {std::string_view(value).substr(0, colon),
                                       colon == std::string::npos
                                           ? std::string_view(value)
                                           : std::string_view(value).substr(colon + 1)};
    double lengths[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        double unit = 0;
        if (!parseLength(parts[i], 0, lengths[i], unit)) {
            return "--border takes L or L:W, lengths with mm, cm, in or pt, such as 10mm:5mm";
        }
        lengths[i] *= unit != 0 ? unit : 1.0;
    }
    border = {lengths[1], lengths[0]};
    return {};
}

PageSize pageAroundImage(const KernelBitmap& image, const PageSize& border) {
    return {std::ceil(image.width * 72.0 / image.xResolution + 2 * border.width - 1e-9),
            std::ceil(image.height * 72.0 / image.yResolution + 2 * border.height - 1e-9)};
}

int32_t fitOnPage(const KernelBitmap& image, const PagePlacement& placement, KernelBitmap& canvas) {
    const PageSize& page = placement.page;
    const double areaWidth = std::max(1.0, page.width - 2 * placement.border.width);
    const double areaHeight = std::max(1.0, page.height - 2 * placement.border.height);
    const double imageWidth = image.width * 72.0 / image.xResolution;
    const double imageHeight = image.height * 72.0 / image.yResolution;
    double xScale = areaWidth / imageWidth;
    double yScale = areaHeight / imageHeight;
    if (placement.fit != PageFit::Exact) {
        xScale = yScale =
            placement.fit == PageFit::Into ? std::min(xScale, yScale) : std::max(xScale, yScale);
    }
    const bool cover = placement.fit == PageFit::Fill;
    // The fewest repeats of each pixel that let the canvas cover the page
    // in exactly its whole points, the same across and down but for exact.
    int32_t xRepeats = 1, yRepeats = 1;
    Axis across = planAxis(page.width, image.xResolution, xScale, xRepeats, cover);
    Axis down = planAxis(page.height, image.yResolution, yScale, yRepeats, cover);
    while ((!coversExactly(across, page.width) || !coversExactly(down, page.height)) &&
           std::max(xRepeats, yRepeats) < kMostRepeats) {
        if (placement.fit == PageFit::Exact) {
            xRepeats += coversExactly(across, page.width) ? 0 : 1;
            yRepeats += coversExactly(down, page.height) ? 0 : 1;
        } else {
            ++xRepeats;
            ++yRepeats;
        }
        across = planAxis(page.width, image.xResolution, xScale, xRepeats, cover);
        down = planAxis(page.height, image.yResolution, yScale, yRepeats, cover);
    }
    const int32_t bits = image.bitsPerPixel;
    // Exact: the image takes the whole canvas; otherwise it keeps its
    // repeated size.
    const int64_t shownWidth =
        placement.fit == PageFit::Exact ? across.pixels : int64_t{image.width} * xRepeats;
    const int64_t shownHeight =
        placement.fit == PageFit::Exact ? down.pixels : int64_t{image.height} * yRepeats;
    if (auto r = kernelBitmapCreate(&canvas, across.pixels, down.pixels, bits, 1); r < 1) {
        return r;
    }
    canvas.xResolution = across.resolution;
    canvas.yResolution = down.resolution;
    int32_t white = 0;
    if (bits <= 8) {
        // The palette and the count of its entries in use, as the image has them.
        std::memcpy(kernelBitmapPaletteEntries(&canvas), kernelBitmapPaletteEntries(&image),
                    static_cast<size_t>(4) << bits);
        canvas.colorCount = image.colorCount;
        white = whiteIndex(image);
    }
    int64_t left = (across.pixels - shownWidth) / 2;
    if (bits < 8 && left > 0) {
        left = left / 8 * 8; // whole bytes of margin keep the rows' bytes as they are
    }
    const int64_t top = (down.pixels - shownHeight) / 2;
    const size_t rowBytes = static_cast<size_t>(canvas.bytesPerLine);
    const uint8_t fill = fillByte(bits, white);
    const int32_t pixelBytes = bits / 8;
    for (int32_t y = 0; y < down.pixels; ++y) {
        uint8_t* row = kernelBitmapRowAt(&canvas, y);
        std::memset(row, fill, rowBytes);
        const int64_t shownRow = y - top;
        if (shownRow < 0 || shownRow >= shownHeight) {
            continue;
        }
        const auto imageRow = static_cast<int32_t>(shownRow * image.height / shownHeight);
        const uint8_t* source = kernelBitmapRowAt(&image, imageRow);
        const int32_t first = static_cast<int32_t>(std::max<int64_t>(0, left));
        const int32_t last =
            static_cast<int32_t>(std::min<int64_t>(across.pixels, left + shownWidth));
        for (int32_t x = first; x < last; ++x) {
            const auto imageColumn = static_cast<int32_t>((x - left) * image.width / shownWidth);
            const uint32_t value = storedAt(source, imageColumn, bits);
            if (bits >= 24) {
                uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(pixelBytes);
                p[0] = static_cast<uint8_t>(value);
                p[1] = static_cast<uint8_t>(value >> 8);
                p[2] = static_cast<uint8_t>(value >> 16);
            } else {
                const int32_t perByte = 8 / bits;
                const int32_t shift = 8 - bits * (x % perByte + 1);
                uint8_t& byte = row[x / perByte];
                byte =
                    static_cast<uint8_t>((byte & ~(((1u << bits) - 1) << shift)) | value << shift);
            }
        }
    }
    return kResultOk.code();
}

} // namespace host
