// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/images/image_output.h"

#include "base/result.h"
#include "kernel/images/image_writers.h"
#include <pdffilter/kernel.h>

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// Turns a file name or format name into an image type and colour choice, and writes a bitmap in
// that form to an open stream or a new file. Both lookups lower the case of their text and search
// one table. The file writer opens the path, hands the stream to the stream writer, then closes it
// and removes the file if anything failed. Results of 1 or more mean success, and lower ones are
// error codes.
std::string lowerCase(const char* text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

struct NamedFormat {
    const char* name;
    ImageFileType type;
    ImageColor color;
};

// Names are matched exactly against lowered text, so entries here must be in lower case.
constexpr NamedFormat kFormats[] = {
    {"png", ImageFilePng, ImageColorAsBitmap},  {"ppm", ImageFilePnm, ImageColorRgb},
    {"pnm", ImageFilePnm, ImageColorRgb},       {"pgm", ImageFilePnm, ImageColorGray},
    {"pbm", ImageFilePnm, ImageColorMono},      {"tiff", ImageFileTiff, ImageColorAsBitmap},
    {"tif", ImageFileTiff, ImageColorAsBitmap}, {"jpeg", ImageFileJpeg, ImageColorAsBitmap},
    {"jpg", ImageFileJpeg, ImageColorAsBitmap},
};

// Sets only type and color: jpegQuality keeps the caller's value, and an unknown name leaves the
// options untouched.
bool optionsOf(const std::string& format, ImageWriteOptions* options) {
    for (const NamedFormat& named : kFormats) {
        if (format == named.name) {
            options->type = named.type;
            options->color = named.color;
            return true;
        }
    }
    return false;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

extern "C" bool kernelImageOptionsOfName(const char* path, ImageWriteOptions* options) {
    if (path == nullptr || options == nullptr) {
        return false;
    }
    const std::string name = lowerCase(path);
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a directory: "/a.b/scan" has its dot at 2 and its
    // slash at 4, so it has no extension. "out/Scan.TIF" gives "tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    return optionsOf(name.substr(dot + 1), options);
}

extern "C" bool kernelImageOptionsOfFormat(const char* format, ImageWriteOptions* options) {
    return format != nullptr && options != nullptr && optionsOf(lowerCase(format), options);
}

extern "C" int32_t kernelImageWriteStream(FILE* file, const KernelBitmap* bitmap,
                                          const ImageWriteOptions* options) {
    // The quality range is checked for every type, not just JPEG.
    if (file == nullptr || bitmap == nullptr || options == nullptr ||
        kernelBitmapRowAt(bitmap, 0) == nullptr || options->jpegQuality < 1 ||
        options->jpegQuality > 100) {
        return kResultInvalidRequest.code();
    }
    const ImageColor color = kernel::resolvedColor(bitmap, options->color);
    try {
        int32_t result = kResultInvalidRequest.code();
        switch (options->type) {
        case ImageFilePng:
            result = kernel::writePng(file, bitmap, color);
            break;
        case ImageFilePnm:
            // PNM has no palette form, so a colour still left as the bitmap's own is written as
            // RGB.
            result =
                kernel::writePnm(file, bitmap, color == ImageColorAsBitmap ? ImageColorRgb : color);
            break;
        case ImageFileTiff:
            result = kernel::writeTiff(file, bitmap, color);
            break;
        case ImageFileJpeg:
            result = kernel::writeJpeg(file, bitmap, color, options->jpegQuality);
            break;
        case ImageFileGif:
        case ImageFileWebp:
        case ImageFileUnknown:
            break; // not written
        }
        // Buffered bytes may fail only when flushed, for example on a full disk. An error code
        // from the writer is kept as it is.
        if (result >= 1 && (std::fflush(file) != 0 || std::ferror(file) != 0)) {
            return kResultWriteFailed.code();
        }
        return result;
    } catch (const std::bad_alloc&) {
        return kResultNoMemory.code();
    }
}

extern "C" int32_t kernelImageWriteFile(const char* path, const KernelBitmap* bitmap,
                                        const ImageWriteOptions* options) {
    if (path == nullptr || options == nullptr || options->type == ImageFileUnknown) {
        return kResultInvalidRequest.code();
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "wb"));
    if (!file) {
        return kResultCannotCreate.code();
    }
    int32_t result = kernelImageWriteStream(file.get(), bitmap, options);
    // Released so that the close happens once and its result can be checked; a close that fails
    // turns success into a write failure.
    if (std::fclose(file.release()) != 0 && result >= 1) {
        result = kResultWriteFailed.code();
    }
    if (result < 1) {
        unlink(path); // a partly written image is no result
    }
    return result;
}
