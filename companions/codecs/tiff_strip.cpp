// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/tiff_strip.h"

#include "base/result.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace codecs {
namespace {

// A TIFF file in memory: libtiff's client procedures work on it.
struct MemoryTiffFile {
    // Its size is the file's length; position may lie past it after a seek.
    std::vector<uint8_t> data;
    uint64_t position = 0;
};

// The handle is the address that openMemory gave to libtiff, so the MemoryTiffFile must outlive
// the TIFF.
MemoryTiffFile& fileOf(thandle_t handle) {
    return *static_cast<MemoryTiffFile*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryTiffFile& file = fileOf(handle);
    if (size < 0 || file.position >= file.data.size()) {
        return 0;
    }
    const uint64_t available = file.data.size() - file.position;
    // A read across the end is cut short: 20 bytes asked for at position 90 of 100 give 10.
    const uint64_t count =
        static_cast<uint64_t>(size) < available ? static_cast<uint64_t>(size) : available;
    std::memcpy(buffer, file.data.data() + file.position, static_cast<size_t>(count));
    file.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryTiffFile& file = fileOf(handle);
    if (size < 0) {
        return -1;
    }
    const uint64_t end = file.position + static_cast<uint64_t>(size);
    // Twice the image limit leaves room for any coder's worst case plus
    // the directory; past it the write fails and so does the coder.
    if (end > static_cast<uint64_t>(2 * kMaxImageBytes)) {
        return -1;
    }
    try {
        // Grows only when the write passes the end, so libtiff can go back and patch earlier bytes
        // without changing the length. A gap left by a seek is filled with zeros by resize.
        if (end > file.data.size()) {
            file.data.resize(static_cast<size_t>(end));
        }
    } catch (...) {
        return -1;
    }
    std::memcpy(file.data.data() + file.position, buffer, static_cast<size_t>(size));
    file.position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryTiffFile& file = fileOf(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.position;
    } else if (whence == SEEK_END) {
        base = file.data.size();
    }
    // offset is unsigned, so a step backwards arrives as a huge number and the sum wraps to the
    // right place: position 100 with -20 gives 80.
    file.position = base + offset;
    return file.position;
}

// The bytes stay in the MemoryTiffFile, because the second open reads what the first one wrote.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return fileOf(handle).data.size();
}

// 0 tells libtiff that the file cannot be mapped, so it reads through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere: a failure shows as a result.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    // A nonzero value marks the message as handled, which keeps libtiff from calling its global
    // handler as well.
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Used once to write and once to read the same bytes. The options can be freed on return, since
// libtiff copies the handlers while it opens the file.
TiffHandle openMemory(MemoryTiffFile& file, const char* mode) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietHandler, nullptr);
    file.position = 0;
    return TiffHandle(TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc,
                                        closeProc, sizeProc, mapProc, unmapProc, options.get()));
}

bool setTags(TIFF* tif, const TiffStripSetup& setup) {
    // The compression goes first: setting it installs the coder whose own
    // tags (T4OPTIONS) follow.
    bool ok = TIFFSetField(tif, TIFFTAG_COMPRESSION, setup.compression) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(setup.width)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(setup.height)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, setup.bitsPerSample) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, setup.samplesPerPixel) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, setup.photometric) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    // As many rows per strip as the image has puts everything into one strip, and so into one code
    // stream.
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(setup.height)) == 1;
    if (ok && setup.group3) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, setup.group3Options) == 1;
    }
    if (ok && setup.yResolution > 0) {
        ok = TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
             TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(setup.yResolution)) == 1 &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(setup.yResolution)) == 1;
    }
    return ok;
}

} // namespace

Result encodeTiffStrip(const TiffStripSetup& setup, CodecRows& rows, CodecOutput& sink) {
    int32_t rowBytes = 0;
    // Refuses a bad size before libtiff is involved; three samples of 8 bits count as 24 bits per
    // pixel here.
    if (auto r = packedRowBytes(setup.width, setup.height,
                                setup.bitsPerSample * setup.samplesPerPixel, &rowBytes);
        !r.ok())
        return r;
    // Declared before both handles, so it is destroyed after them; TIFFClose may still call the
    // procedures above.
    MemoryTiffFile file;
    {
        // The inner block closes the writer before the file is opened again for reading. An early
        // return closes it too, through TiffCloser.
        TiffHandle tif = openMemory(file, "w");
        if (!tif || !setTags(tif.get(), setup)) {
            return kResultNoMemory;
        }
        for (int32_t y = 0; y < setup.height; ++y) {
            const uint8_t* row = nullptr;
            if (auto r = Result::fromCode(rows.row(y, &row)); !r.ok()) return r;
            // libtiff takes a mutable buffer but, with the MSB-first fill
            // order and no predictor used here, only reads it.
            if (TIFFWriteScanline(tif.get(), const_cast<uint8_t*>(row), static_cast<uint32_t>(y),
                                  0) != 1) {
                return kResultNoMemory;
            }
        }
        // Flushes the coded strip and writes the directory now, while a failure can still be seen;
        // TIFFClose returns nothing.
        if (TIFFWriteDirectory(tif.get()) != 1) {
            return kResultNoMemory;
        }
    }
    // The m in the mode turns off memory mapping.
    TiffHandle tif = openMemory(file, "rm");
    if (!tif || TIFFNumberOfStrips(tif.get()) != 1) {
        return kResultNoMemory;
    }
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tif.get(), 0, &error);
    const uint64_t count = error == 0 ? TIFFGetStrileByteCountWithErr(tif.get(), 0, &error) : 0;
    // Subtracting instead of adding offset and count avoids an overflow: in a file of 1000 bytes,
    // offset 8 allows a count up to 992. The first test keeps the subtraction from wrapping.
    if (error != 0 || offset > file.data.size() || count > file.data.size() - offset) {
        return kResultNoMemory;
    }
    return Result::fromCode(sink.write(file.data.data() + offset, static_cast<size_t>(count)));
}

} // namespace codecs
