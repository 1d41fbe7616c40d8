// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/image_files.h"

#include "host/error.h"
#include "kernel/images/image_files.h"
#include <pdffilter/kernel.h>

namespace host {

// Wraps the kernel's image reading calls, turning their failures into Error and their output into
// host types. readImagePages asks for the page count, then calls readImage for each page in turn.
int32_t imagePageCount(const std::string& path) {
    int32_t pages = 0;
    throwUnlessOk(kernelImagePageCount(path.c_str(), &pages), "kernelImagePageCount");
    return pages;
}

Bitmap readImage(const std::string& path, int32_t page, int32_t* notes) {
    Bitmap bitmap;
    if (const int32_t read = kernelImageReadNoted(path.c_str(), page, bitmap.record(), notes);
        read < 1) {
        // Pages count from 0 here but from 1 in Error, where 0 means no page: a failure on page 0
        // is reported as page 1.
        throw Error(read, "kernelImageRead", {}, page + 1);
    }
    bitmap.adoptFilledRecord();
    return bitmap;
}

std::vector<Bitmap> readImagePages(const std::string& path) {
    const int32_t count = imagePageCount(path);
    std::vector<Bitmap> pages;
    pages.reserve(static_cast<size_t>(count));
    for (int32_t page = 0; page < count; ++page) {
        // If one page fails, the exception discards those already read.
        pages.push_back(readImage(path, page));
    }
    return pages;
}

std::optional<std::string> unsupportedImageKind(const std::string& path) {
    if (const char* kind = kernelImageUnsupportedKind(path.c_str()); kind != nullptr) {
        return std::string(kind);
    }
    return std::nullopt;
}

bool isJpegFile(const std::string& path) {
    return kernelImageTypeOfContent(path.c_str()) == ImageFileJpeg;
}

} // namespace host
