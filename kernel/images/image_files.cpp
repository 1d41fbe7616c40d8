#include "kernel/images/image_files.h"

#include "base/result.h"
#include "kernel/images/decoded_image.h"
#include "kernel/images/image_output.h"
#include <pdffilter/kernel.h>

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

// Names of the kinds that kernelImageRead does not take, by their first
// bytes.
struct ForeignSignature {
    const char* bytes;
    size_t length;
    const char* kind;
};

constexpr ForeignSignature kForeignSignatures[] = {
    {"GIF87a", 6, "a GIF image"},
    {"GIF89a", 6, "a GIF image"},
    {"BM", 2, "a BMP image"},
    {"%PDF-", 5, "a PDF document"},
    {"%!", 2, "a PostScript file"},
    {"\xC5\xD0\xD3\xC6", 4, "an EPS file"},
    {"P1", 2, "a plain (ASCII) PNM image"},
    {"P2", 2, "a plain (ASCII) PNM image"},
    {"P3", 2, "a plain (ASCII) PNM image"},
    {"P7", 2, "a PAM image"},
    {"\x00\x00\x01\x00", 4, "an icon file"},
    {"8BPS", 4, "a Photoshop image"},
    {"\x97JB2", 4, "a JBIG2 file"},
};

// Text: no zero bytes and no control characters other than white space.
bool looksLikeText(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            return false;
        }
    }
    return true;
}

int32_t readPage(const char* path, int32_t page, KernelBitmap* bitmap) {
    if (path == nullptr || bitmap == nullptr) {
        return kResultInvalidRequest.code();
    }
    std::memset(bitmap, 0, sizeof *bitmap);
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return kResultCannotOpen.code();
    }
    try {
        kernel::DecodedImage image;
        int32_t result = kResultNotOurFormat.code();
        const ImageFileType type = sniff(file.get());
        if (page != 0 && type != ImageFileTiff) {
            return kResultNotOurFormat.code();
        }
        switch (type) {
        case ImageFilePng:
            result = kernel::readPng(file.get(), image);
            break;
        case ImageFilePnm:
            return kernel::readPnm(file.get(), bitmap);
        case ImageFileTiff:
            file.reset();
            result = kernel::readTiff(path, page, image);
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
        return kResultNoMemory.code();
    }
}

} // namespace

extern "C" ImageFileType kernelImageTypeOfContent(const char* path) {
    FilePtr file(path == nullptr ? nullptr : std::fopen(path, "rb"));
    return file ? sniff(file.get()) : ImageFileUnknown;
}

extern "C" int32_t kernelImagePageCount(const char* path, int32_t* pages) {
    if (path == nullptr || pages == nullptr) {
        return kResultInvalidRequest.code();
    }
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return kResultCannotOpen.code();
    }
    const ImageFileType type = sniff(file.get());
    file.reset();
    if (type == ImageFileUnknown) {
        return kResultNotOurFormat.code();
    }
    *pages = type == ImageFileTiff ? kernel::countTiffPages(path) : 1;
    return *pages >= 1 ? kResultOk.code() : kResultNotOurFormat.code();
}

extern "C" const char* kernelImageUnsupportedKind(const char* path) {
    FilePtr file(path == nullptr ? nullptr : std::fopen(path, "rb"));
    if (!file) {
        return nullptr;
    }
    uint8_t head[512];
    const size_t count = std::fread(head, 1, sizeof head, file.get());
    std::rewind(file.get());
    if (count == 0) {
        return "an empty file";
    }
    const ImageFileType type = sniff(file.get());
    if (type == ImageFileJpeg) {
        const bool cmyk = kernel::isCmykJpeg(file.get());
        return cmyk ? "a CMYK JPEG image" : nullptr;
    }
    if (type != ImageFileUnknown) {
        return nullptr;
    }
    if (count >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
        return "a WebP image";
    }
    for (const ForeignSignature& signature : kForeignSignatures) {
        if (count >= signature.length &&
            std::memcmp(head, signature.bytes, signature.length) == 0) {
            return signature.kind;
        }
    }
    return looksLikeText(head, count) ? "text" : "a file of unknown kind";
}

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
    return readPage(path, 0, bitmap);
}

extern "C" int32_t kernelImageReadPage(const char* path, int32_t page, KernelBitmap* bitmap) {
    return readPage(path, page, bitmap);
}

extern "C" int32_t kernelImageWrite(const char* path, const KernelBitmap* bitmap) {
    ImageWriteOptions options;
    if (!kernelImageOptionsOfName(path, &options)) {
        return kResultInvalidRequest.code();
    }
    return kernelImageWriteFile(path, bitmap, &options);
}
