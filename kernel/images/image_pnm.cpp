// SPDX-License-Identifier: AGPL-3.0-or-later
// Binary PNM: P4 (bilevel, 1 = black), P5 (gray), P6 (colour), maxval 255
// (P5 and P6 with other maxvals are scaled; above 255 the samples have two
// bytes, most significant first, and are reduced to 8 bits). The rows are read straight
// into the kernel bitmap: a page needs no decoded copy beside it.
#include "base/result.h"
#include "kernel/images/decoded_image.h"
#include "kernel/pixel_swap.h"
#include <pdffilter/kernel.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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

// Rows of file data are read in pieces of about this many bytes, and each
// row goes from the piece into its bitmap row in the bitmap's form.
constexpr size_t kReadPiece = 256 * 1024;

// One row of file data as a bitmap row: P4 rows have 1 for black, the
// bitmap 1 for white, and bits past the last pixel zero; P6 rows are red,
// green, blue, the bitmap's blue, green, red; P5 and P6 samples of another
// maxval are scaled to 0..255.
void putRow(const uint8_t* in, uint8_t* row, const KernelBitmap& bitmap, size_t rowBytes,
            int32_t maxValue) {
    if (bitmap.bitsPerPixel == 1) {
        for (size_t i = 0; i < rowBytes; ++i) {
            row[i] = static_cast<uint8_t>(~in[i]);
        }
        const int32_t tail = bitmap.width % 8;
        if (tail != 0) {
            row[rowBytes - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
        }
        return;
    }
    if (bitmap.bitsPerPixel == 24) {
        swapRedBlue(in, row, bitmap.width);
    } else {
        std::memcpy(row, in, rowBytes);
    }
    if (maxValue != 255) {
        for (size_t i = 0; i < rowBytes; ++i) {
            const uint32_t sample = row[i];
            row[i] = static_cast<uint8_t>(
                sample >= static_cast<uint32_t>(maxValue)
                    ? 255
                    : (sample * 255 + static_cast<uint32_t>(maxValue) / 2) / maxValue);
        }
    }
}

// Two-byte samples of a maxval above 255 as one-byte samples of 0..255.
void reduceRow(const uint8_t* in, uint8_t* out, size_t samples, uint32_t maxValue) {
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t sample = static_cast<uint32_t>(in[2 * i]) << 8 | in[2 * i + 1];
        out[i] = static_cast<uint8_t>(
            sample >= maxValue ? 255 : (sample * 255 + maxValue / 2) / maxValue);
    }
}

int32_t readRows(FILE* file, const KernelBitmap& bitmap, std::vector<uint8_t>& piece,
                 size_t rowBytes, int32_t maxValue) {
    const size_t rowsPerPiece = piece.size() / rowBytes;
    if (maxValue > 255) {
        const size_t samples = rowBytes / 2;
        std::vector<uint8_t> reduced(samples);
        for (int32_t y = 0; y < bitmap.height;) {
            const size_t rows = std::min(rowsPerPiece, static_cast<size_t>(bitmap.height - y));
            if (std::fread(piece.data(), rowBytes, rows, file) != rows) {
                return kResultNotOurFormat.code();
            }
            for (size_t i = 0; i < rows; ++i, ++y) {
                reduceRow(piece.data() + i * rowBytes, reduced.data(), samples,
                          static_cast<uint32_t>(maxValue));
                putRow(reduced.data(), kernelBitmapRowAt(&bitmap, y), bitmap, samples, 255);
            }
        }
        return kResultOk.code();
    }
    for (int32_t y = 0; y < bitmap.height;) {
        const size_t rows = std::min(rowsPerPiece, static_cast<size_t>(bitmap.height - y));
        if (std::fread(piece.data(), rowBytes, rows, file) != rows) {
            return kResultNotOurFormat.code();
        }
        for (size_t i = 0; i < rows; ++i, ++y) {
            putRow(piece.data() + i * rowBytes, kernelBitmapRowAt(&bitmap, y), bitmap, rowBytes,
                   maxValue);
        }
    }
    return kResultOk.code();
}

} // namespace

int32_t readPnm(FILE* file, KernelBitmap* bitmap, int32_t* notes) {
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
    if (maxValue < 1 || maxValue > 65535) {
        return kResultNotOurFormat.code();
    }
    const int64_t sampleBytes = maxValue > 255 ? 2 : 1;
    const int channels = magic[1] == '6' ? 3 : 1;
    if (checkImageSize(width, height, channels) < 1) {
        return kResultInvalidRequest.code();
    }
    // The pixel data must be in the file: a header alone makes no allocation.
    const long dataStart = std::ftell(file);
    const int64_t rowBytesNeeded =
        magic[1] == '4' ? (width + 7) / 8 : width * channels * sampleBytes;
    if (dataStart < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return kResultNotOurFormat.code();
    }
    const long fileEnd = std::ftell(file);
    if (fileEnd < dataStart || (fileEnd - dataStart) / rowBytesNeeded < height ||
        std::fseek(file, dataStart, SEEK_SET) != 0) {
        return kResultNotOurFormat.code();
    }
    const int32_t bits = magic[1] == '4' ? 1 : channels == 3 ? 24 : 8;
    const auto rowBytes = static_cast<size_t>(rowBytesNeeded);
    // Taken before the bitmap, so that running out of memory here leaves
    // nothing to release.
    std::vector<uint8_t> piece(std::max<size_t>(1, kReadPiece / rowBytes) * rowBytes);
    // Bilevel: palette black, white; gray: the gray ramp (both the bitmap's
    // own). The rows are zero past their last pixel.
    const int32_t created = kernelBitmapCreate(bitmap, static_cast<int32_t>(width),
                                               static_cast<int32_t>(height), bits, 1);
    if (created < 1) {
        return created;
    }
    const int32_t result = readRows(file, *bitmap, piece, rowBytes, static_cast<int32_t>(maxValue));
    if (result < 1) {
        kernelBitmapFree(bitmap);
        std::memset(bitmap, 0, sizeof *bitmap);
    } else if (sampleBytes == 2) {
        *notes |= kImageNoteReducedTo8Bits;
    }
    return result;
}

} // namespace kernel
