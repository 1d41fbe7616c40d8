// SPDX-License-Identifier: AGPL-3.0-or-later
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

// Serves the image file calls with C linkage: telling a file's type, counting pages, reading a
// picture into a bitmap and writing one. Reading goes by content: sniff looks at the first bytes,
// readPage hands the file to the matching reader, and the decoded picture is turned upright before
// the bitmap is built. Handles close themselves through FilePtr, and sniff rewinds after reading
// so that a reader can start at byte 0.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Ignores case in the name only, for ASCII letters; suffix must be given in lower case. "SCAN.PNG"
// matches ".png" because 'P' is 80 - 65 + 97 = 112, 'p'.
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
    // Each test checks n first, so a file shorter than a signature cannot match through the zeros
    // that head starts with.
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
        return ImageFilePng;
    }
    if (n >= 2 && head[0] == 'P' && (head[1] == '4' || head[1] == '5' || head[1] == '6')) {
        return ImageFilePnm;
    }
    // The two byte orders of TIFF: the number 42 ('*') is stored low byte first after "II" and
    // high byte first after "MM".
    if (n >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) {
        return ImageFileTiff;
    }
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return ImageFileJpeg;
    }
    if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
        return ImageFileGif;
    }
    // "WEBP" stands at offset 8, just past what head holds, so 12 bytes are read again from the
    // start. Bytes 4 to 7 hold the RIFF size and are not compared.
    uint8_t riff[12] = {};
    const size_t riffBytes = std::fread(riff, 1, sizeof riff, file);
    std::rewind(file);
    if (riffBytes == 12 && std::memcmp(riff, "RIFF", 4) == 0 &&
        std::memcmp(riff + 8, "WEBP", 4) == 0) {
        return ImageFileWebp;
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

// Lengths are given explicitly because a signature may contain zero bytes; the icon one even
// begins with one, so strlen would give 0. P4 to P6 are absent since sniff already takes them.
constexpr ForeignSignature kForeignSignatures[] = {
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
        // Bytes from 0x80 up pass, so UTF-8 and Latin-1 text count as text as well.
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
            return false;
        }
    }
    return true;
}

bool hasPages(ImageFileType type) {
    return type == ImageFileTiff || type == ImageFileGif;
}

int32_t readPage(const char* path, int32_t page, KernelBitmap* bitmap, int32_t* notes) {
    if (path == nullptr || bitmap == nullptr) {
        return kResultInvalidRequest.code();
    }
    *notes = 0;
    // Clears the bitmap without releasing anything, so the caller must not pass one that still
    // owns pixels. From here on, a failure to open or recognise the file leaves it zeroed.
    std::memset(bitmap, 0, sizeof *bitmap);
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return kResultCannotOpen.code();
    }
    try {
        kernel::DecodedImage image;
        int32_t result = kResultNotOurFormat.code();
        const ImageFileType type = sniff(file.get());
        // A file that holds a single picture has only page 0; another number is refused here
        // instead of quietly giving the first picture.
        if (page != 0 && !hasPages(type)) {
            return kResultNotOurFormat.code();
        }
        switch (type) {
        case ImageFilePng:
            result = kernel::readPng(file.get(), image);
            break;
        case ImageFilePnm:
            // The PNM reader fills the bitmap and the notes itself, so the steps after the switch
            // are skipped.
            return kernel::readPnm(file.get(), bitmap, notes);
        case ImageFileTiff:
            // readTiff works from the path, so the handle used for sniffing is closed first; GIF
            // does the same.
            file.reset();
            result = kernel::readTiff(path, page, image);
            break;
        case ImageFileJpeg:
            result = kernel::readJpeg(file.get(), image);
            break;
        case ImageFileGif:
            file.reset();
            result = kernel::readGif(path, page, image);
            break;
        case ImageFileWebp:
            result = kernel::readWebp(file.get(), image);
            break;
        case ImageFileUnknown:
            break;
        }
        if (result < 1) {
            return result;
        }
        // Must come before buildBitmap, which takes width, height and resolutions as they stand,
        // and before the notes are copied, since turning adds a note.
        kernel::orientUpright(image);
        *notes = image.notes;
        return kernel::buildBitmap(image, bitmap);
    } catch (const std::bad_alloc&) {
        // The readers' vectors can throw; the exception becomes a result code here because the
        // callers have C linkage.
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
    *pages = type == ImageFileTiff  ? kernel::countTiffPages(path)
             : type == ImageFileGif ? kernel::countGifFrames(path)
                                    : 1;
    // The counters give 0 for a file they cannot read, so a matching signature alone is not enough
    // for success; *pages then holds 0.
    return *pages >= 1 ? kResultOk.code() : kResultNotOurFormat.code();
}

extern "C" const char* kernelImageUnsupportedKind(const char* path) {
    FilePtr file(path == nullptr ? nullptr : std::fopen(path, "rb"));
    if (!file) {
        return nullptr;
    }
    uint8_t head[512];
    const size_t count = std::fread(head, 1, sizeof head, file.get());
    // sniff reads from the current position, so without this it would test the bytes after the
    // first 512.
    std::rewind(file.get());
    if (count == 0) {
        return "an empty file";
    }
    // Null therefore has two meanings: the file could not be opened, or its type is one that sniff
    // knows.
    if (sniff(file.get()) != ImageFileUnknown) {
        return nullptr;
    }
    for (const ForeignSignature& signature : kForeignSignatures) {
        // The count test keeps memcmp off the part of head that a short file left unset.
        if (count >= signature.length &&
            std::memcmp(head, signature.bytes, signature.length) == 0) {
            return signature.kind;
        }
    }
    // Judged by at most the first 512 bytes; a zero byte further on goes unnoticed.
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
    // Names ending in .gif or .webp also end here; those types are told only by content.
    return ImageFileUnknown;
}

extern "C" int32_t kernelImageRead(const char* path, KernelBitmap* bitmap) {
    int32_t notes = 0;
    return readPage(path, 0, bitmap, &notes);
}

extern "C" int32_t kernelImageReadPage(const char* path, int32_t page, KernelBitmap* bitmap) {
    int32_t notes = 0;
    return readPage(path, page, bitmap, &notes);
}

extern "C" int32_t kernelImageReadNoted(const char* path, int32_t page, KernelBitmap* bitmap,
                                        int32_t* notes) {
    // readPage writes through notes without a null check, so a caller that wants none gets this
    // local instead.
    int32_t ignored = 0;
    return readPage(path, page, bitmap, notes != nullptr ? notes : &ignored);
}

extern "C" int32_t kernelJpegHeader(const char* path, int32_t* xResolution, int32_t* yResolution,
                                    int32_t* components) {
    if (path == nullptr || xResolution == nullptr || yResolution == nullptr ||
        components == nullptr) {
        return kResultInvalidRequest.code();
    }
    FilePtr file(std::fopen(path, "rb"));
    if (!file) {
        return kResultCannotOpen.code();
    }
    // Checked by content, so a JPEG with another extension is accepted; the rewind in sniff lets
    // readJpegHeader start at the first byte.
    if (sniff(file.get()) != ImageFileJpeg) {
        return kResultNotOurFormat.code();
    }
    return kernel::readJpegHeader(file.get(), *xResolution, *yResolution, *components);
}

extern "C" int32_t kernelImageOrientation(const char* path) {
    FilePtr file(path == nullptr ? nullptr : std::fopen(path, "rb"));
    if (!file) {
        return 1;
    }
    switch (sniff(file.get())) {
    case ImageFileJpeg:
        return kernel::jpegOrientation(file.get());
    case ImageFileTiff:
        file.reset();
        return kernel::tiffOrientation(path);
    // The other types, and files of unknown kind, are reported as upright.
    default:
        return 1;
    }
}

extern "C" int32_t kernelImageWrite(const char* path, const KernelBitmap* bitmap) {
    ImageWriteOptions options;
    // The name alone decides the format and its settings; a name that gives no options is refused
    // before kernelImageWriteFile is called.
    if (!kernelImageOptionsOfName(path, &options)) {
        return kResultInvalidRequest.code();
    }
    return kernelImageWriteFile(path, bitmap, &options);
}
