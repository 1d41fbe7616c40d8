// SPDX-License-Identifier: AGPL-3.0-or-later
// WebP through libwebp: still pictures, lossy or lossless; alpha is
// composed on white. Animated files are not read.
#include "base/result.h"
#include "kernel/images/decoded_image.h"
#include <pdffilter/kernel.h>

#include <webp/decode.h>

#include <cstdio>
#include <vector>

namespace kernel {

namespace {

// The whole file; libwebp decodes from memory. False when it cannot be
// read or is larger than any picture the kernel takes could need.
bool readWhole(FILE* file, std::vector<uint8_t>& bytes) {
    if (std::fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    const long size = std::ftell(file);
    if (size <= 0 || size > kKernelMaxBitmapBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

} // namespace

int32_t readWebp(FILE* file, DecodedImage& image) {
    std::vector<uint8_t> bytes;
    if (!readWhole(file, bytes)) {
        return kResultNotOurFormat.code();
    }
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation) {
        return kResultNotOurFormat.code();
    }
    const int channels = features.has_alpha ? 4 : 3;
    if (checkImageSize(features.width, features.height, channels) < 1) {
        return kResultInvalidRequest.code();
    }
    const size_t pixels = static_cast<size_t>(features.width) * features.height;
    const int stride = features.width * channels;
    std::vector<uint8_t> decoded(pixels * channels);
    const uint8_t* done =
        features.has_alpha
            ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), decoded.data(), decoded.size(), stride)
            : WebPDecodeRGBInto(bytes.data(), bytes.size(), decoded.data(), decoded.size(), stride);
    if (done == nullptr) {
        return kResultNotOurFormat.code();
    }
    image.width = features.width;
    image.height = features.height;
    image.kind = SampleKind::Rgb;
    if (!features.has_alpha) {
        image.samples = std::move(decoded);
        return kResultOk.code();
    }
    image.notes |= kImageNoteTransparencyComposed;
    image.samples.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t alpha = decoded[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            image.samples[3 * i + c] = static_cast<uint8_t>(
                (decoded[4 * i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return kResultOk.code();
}

} // namespace kernel
