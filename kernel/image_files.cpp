/*
 * Reads and writes image files by path behind C entry points. Reading picks the decoder from the
 * file's first bytes, so a wrong extension does no harm; the decoder fills a DecodedImage, and
 * only a successful one is turned into the caller's bitmap. Writing goes by the path instead,
 * which must yield options before anything is written.
 */
#include "kernel/image_files.h"

#include "filter/abi/result.h"
#include "kernel/decoded_image.h"
#include "kernel/host_api.h"
#include "kernel/image_output.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Only the name is lowered, and only for ASCII letters, so suffix must be given in lower case:
// "SCAN.TIF" matches ".tif".
bool endsWith(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) {
            return false;
        }
    }
    return true;
}

// Each test checks n first, so a short or empty file falls through to ImageFileUnknown. The rewind
// lets the chosen reader start at byte 0 again.
ImageFileType sniff(FILE* file) {
    uint8_t head[8] = {};
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return ImageFilePng;
    }
    if (n >= 2 && head[0] == 'P' && (head[1] == '4' || head[1] == '5' || head[1] == '6')) {
        return ImageFilePnm;
    }
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
        return ImageFileTiff;
    }
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return ImageFileJpeg;
    }
    return ImageFileUnknown;
}

} // namespace

extern "C" ImageFileType kernelImageTypeOfName(const char* path) {
    if (path == nullptr) {
        return ImageFileUnknown;
    }
    const std::string name(path);
    if (endsWith(name, ".png")) {
        return ImageFilePng;
    }
    if (endsWith(name, ".pbm") || endsWith(name, ".pgm") || endsWith(name, ".ppm") ||
        endsWith(name, ".pnm")) {
        return ImageFilePnm;
    }
    if (endsWith(name, ".tif") || endsWith(name, ".tiff")) {
        return ImageFileTiff;
    }
    if (endsWith(name, ".jpg") || endsWith(name, ".jpeg")) {
        return ImageFileJpeg;
    }
    return ImageFileUnknown;
}

extern "C" int32_t kernelImageRead(const char* path, KernelBitmap* bitmap) {
    if (path == nullptr || bitmap == nullptr) {
        return kResultInvalidRequest;
    }
    // Cleared before the file is opened, so the early failures below leave an empty bitmap.
    // Whatever it held is overwritten, not freed.
    std::memset(bitmap, 0, sizeof *bitmap);
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return kResultCannotOpen;
    }
    try {
        kernel::DecodedImage image;
        int32_t result = kResultNotOurFormat;
        switch (sniff(file.get())) {
        case ImageFilePng:
            result = kernel::readPng(file.get(), image);
            break;
        case ImageFilePnm:
            result = kernel::readPnm(file.get(), image);
            break;
        case ImageFileTiff:
            // libtiff opens the file itself from the path, so this handle is closed first.
            file.reset();
            result = kernel::readTiff(path, image);
            break;
        case ImageFileJpeg:
            result = kernel::readJpeg(file.get(), image);
            break;
        case ImageFileUnknown:
            break;
        }
        if (result < 1) {
            return result;
        }
        return kernel::buildBitmap(image, bitmap);
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    }
}

extern "C" int32_t kernelImageWrite(const char* path, const KernelBitmap* bitmap) {
    ImageWriteOptions options;
    if (!kernelImageOptionsOfName(path, &options)) {
        return kResultInvalidRequest;
    }
    return kernelImageWriteFile(path, bitmap, &options);
}
