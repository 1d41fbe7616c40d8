// Binary PNM: P4 (bilevel, 1 = black), P5 (gray), P6 (colour), maxval 255
// (P5 and P6 with other maxvals are scaled).
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/images/decoded_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace kernel {

namespace {

// Reads one header number, skipping white space and comments.
bool readHeaderNumber(FILE* file, int64_t& value) {
    int c = std::fgetc(file);
    while (c != EOF && (std::isspace(c) || c == '#')) {
        if (c == '#') {
            while (c != EOF && c != '\n') {
                c = std::fgetc(file);
            }
        }
        c = std::fgetc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        return false;
    }
    value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            return false;
        }
        c = std::fgetc(file);
    }
    // Exactly one white space byte ends the header number.
    return c != EOF && std::isspace(c);
}

} // namespace

int32_t readPnm(FILE* file, DecodedImage& image) {
    char magic[2];
    if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 'P' ||
        (magic[1] != '4' && magic[1] != '5' && magic[1] != '6')) {
        return kResultNotOurFormat.code();
    }
    int64_t width = 0, height = 0, maxValue = 1;
    if (!readHeaderNumber(file, width) || !readHeaderNumber(file, height) ||
        (magic[1] != '4' && !readHeaderNumber(file, maxValue))) {
        return kResultNotOurFormat.code();
    }
    if (maxValue < 1 || maxValue > 255) {
        return kResultNotOurFormat.code();
    }
    const int channels = magic[1] == '6' ? 3 : 1;
    if (checkImageSize(width, height, channels) < 1) {
        return kResultInvalidRequest.code();
    }
    // The pixel data must be in the file: a header alone makes no allocation.
    const long dataStart = std::ftell(file);
    const int64_t rowBytesNeeded = magic[1] == '4' ? (width + 7) / 8 : width * channels;
    if (dataStart < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return kResultNotOurFormat.code();
    }
    const long fileEnd = std::ftell(file);
    if (fileEnd < dataStart || (fileEnd - dataStart) / rowBytesNeeded < height ||
        std::fseek(file, dataStart, SEEK_SET) != 0) {
        return kResultNotOurFormat.code();
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.samples.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * channels);
    if (magic[1] == '4') {
        image.kind = SampleKind::Bilevel;
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (int64_t y = 0; y < height; ++y) {
            if (std::fread(row.data(), 1, rowBytes, file) != rowBytes) {
                return kResultNotOurFormat.code();
            }
            uint8_t* out =
                image.samples.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int64_t x = 0; x < width; ++x) {
                const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
                out[x] = black ? 0 : 1;
            }
        }
        return kResultOk.code();
    }
    image.kind = channels == 3 ? SampleKind::Rgb : SampleKind::Gray;
    if (std::fread(image.samples.data(), 1, image.samples.size(), file) != image.samples.size()) {
        return kResultNotOurFormat.code();
    }
    if (maxValue != 255) {
        for (uint8_t& sample : image.samples) {
            sample = static_cast<uint8_t>(
                sample >= maxValue ? 255 : (sample * 255 + maxValue / 2) / maxValue);
        }
    }
    return kResultOk.code();
}

} // namespace kernel
