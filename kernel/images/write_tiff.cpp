// SPDX-License-Identifier: AGPL-3.0-or-later
// TIFF through libtiff, always compressed: CCITT G4 with white 0 for black
// and white, Deflate with the horizontal predictor for gray and colour,
// Deflate for palettes. libtiff seeks while it writes, so the file is made
// in memory and then copied to the stream (which may be a pipe).
#include "base/result.h"
#include "kernel/images/codec_libraries.h"
#include "kernel/images/image_writers.h"
#include <pdffilter/kernel.h>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kernel {

namespace {

// A growing memory file for libtiff's client interface.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // Where the next write lands. A seek may put it past the end of bytes; the vector grows only
    // when something is written there.
    size_t position = 0;
};

tmsize_t memoryRead(thandle_t, void*, tmsize_t) {
    return 0; // written only
}

// Writes at position, over bytes already stored or past the end. The resize fills a gap left by a
// seek with zeros: with 8 bytes stored and position 12, writing 4 bytes makes 16, of which 8 to 11
// are zero.
tmsize_t memoryWrite(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0) {
        return -1;
    }
    const size_t end = file->position + static_cast<size_t>(size);
    if (end > file->bytes.size()) {
        file->bytes.resize(end);
    }
    std::memcpy(file->bytes.data() + file->position, data, static_cast<size_t>(size));
    file->position = end;
    return size;
}

// offset is unsigned, so a backward seek arrives as a wrapped value and the 64-bit sum wraps it
// back: from position 100, an offset of -20 gives 80. Targets above 4 GiB are refused with
// libtiff's error value, which also catches a seek to just before the start.
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const uint64_t base = whence == SEEK_CUR   ? file->position
                          : whence == SEEK_END ? file->bytes.size()
                                               : 0;
    const uint64_t target = base + offset;
    if (target > (uint64_t{1} << 32)) {
        return static_cast<toff_t>(-1);
    }
    file->position = static_cast<size_t>(target);
    return target;
}

// Closing must leave the bytes alone: writeTiff copies them to the stream after libtiff is done.
int memoryClose(thandle_t) {
    return 0;
}

toff_t memorySize(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Zero tells libtiff that the file cannot be mapped, so it keeps to the other callbacks.
int noMap(thandle_t, void**, toff_t*) {
    return 0;
}

void noUnmap(thandle_t, void*, toff_t) {}

void setColourFields(TIFF* tiff, const KernelBitmap* bitmap, ImageColor color) {
    switch (color) {
    case ImageColorMono:
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        return;
    case ImageColorGray:
    case ImageColorRgb:
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, color == ImageColorRgb ? 3 : 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     color == ImageColorRgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // The predictor tag belongs to the Deflate codec, so libtiff accepts it only after the
        // compression has been set.
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        return;
    case ImageColorAsBitmap:
        break;
    }
    // The bitmap's own indices are kept, so the depth is the bitmap's and the colour map needs
    // 2^bits entries, 16 for 4 bits.
    const int bits = bitmap->bitsPerPixel;
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<uint16_t> red(1u << bits), green(1u << bits), blue(1u << bits);
    const uint8_t* entries = kernelBitmapPaletteEntries(bitmap);
    for (size_t i = 0; i < red.size(); ++i) {
        // Colour maps hold 16-bit values. Times 257 repeats the byte in both halves: 255 becomes
        // 65535, 128 becomes 32896. Palette entries lie blue, green, red, filler.
        red[i] = static_cast<uint16_t>(entries[4 * i + 2] * 257);
        green[i] = static_cast<uint16_t>(entries[4 * i + 1] * 257);
        blue[i] = static_cast<uint16_t>(entries[4 * i] * 257);
    }
    // libtiff takes the arrays' length from BITSPERSAMPLE, which must therefore be set first, and
    // copies them, so the vectors may end here.
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
}

// libtiff holds the memory pointer as long as the handle lives, so memory belongs to the caller
// and outlasts tiff.
int32_t writeTiffInto(MemoryFile* memory, const KernelBitmap* bitmap, ImageColor color) {
    TiffPtr tiff(TIFFClientOpen("image", "w", memory, memoryRead, memoryWrite, memorySeek,
                                memoryClose, memorySize, noMap, noUnmap));
    if (!tiff) {
        return kResultNoMemory.code();
    }
    const auto width = static_cast<uint32_t>(bitmap->width);
    const auto height = static_cast<uint32_t>(bitmap->height);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    setColourFields(tiff.get(), bitmap, color);
    // Strips of about 64 KiB (one strip for G4, which codes the page whole).
    const size_t bytes = rowBytes(bitmap, color);
    // Rows of 2480 bytes give strips of 26 rows; a row longer than 65536 bytes still gets a strip
    // of its own.
    const uint32_t rowsPerStrip = color == ImageColorMono
                                      ? height
                                      : std::max<uint32_t>(1, static_cast<uint32_t>(65536 / bytes));
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0) {
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, static_cast<float>(bitmap->xResolution));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, static_cast<float>(bitmap->yResolution));
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    std::vector<uint8_t> row(bytes);
    std::vector<uint8_t> scratch;
    // Compressed strips can only be filled in sequence, so the rows go in from the top down.
    for (uint32_t y = 0; y < height; ++y) {
        rowOf(bitmap, static_cast<int32_t>(y), color, row.data(), scratch);
        if (TIFFWriteScanline(tiff.get(), row.data(), y, 0) < 0) {
            return kResultWriteFailed.code();
        }
    }
    // Flushes the last strip and writes the tags. Called here because its failure can still be
    // reported.
    if (!TIFFWriteDirectory(tiff.get())) {
        return kResultWriteFailed.code();
    }
    return kResultOk.code();
}

} // namespace

int32_t writeTiff(FILE* file, const KernelBitmap* bitmap, ImageColor color) {
    silenceLibtiff();
    MemoryFile memory;
    // Codes below 1 are failures; the stream has then received nothing.
    if (auto r = writeTiffInto(&memory, bitmap, color); r < 1) {
        return r;
    }
    if (std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), file) != memory.bytes.size()) {
        return kResultWriteFailed.code();
    }
    return kResultOk.code();
}

} // namespace kernel
