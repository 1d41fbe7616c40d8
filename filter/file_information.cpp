#include "filter/file_information.h"

#include "filter/kernel_services.h"
#include "filter/recognition.h"
#include "filter/result.h"

#include <cmath>

namespace {

// Page selection: clamp the requested page into 1..totalPages and write the
// clamped value back.
void selectPage(FileInfoRequest* request, FileInfo* info) {
    FileOptions* options = request->fileOptions;
    int32_t page = options != nullptr ? options->pageNumber : 1;
    if (page > info->totalPages) {
        page = info->totalPages;
    } else if (page < 1) {
        page = 1;
    }
    if (options != nullptr) {
        options->pageNumber = page;
    }
    info->pageNumber = page;
}

// The Letter default at the request's resolutions, one page.
void measurePostScript(FileInfoRequest* request, FileInfo* info) {
    const RenderOptions& o = request->options;
    info->totalPages = 1;
    info->width = static_cast<int32_t>(static_cast<int64_t>(o.xResolution) * 816 / 96);
    info->height = static_cast<int32_t>(static_cast<int64_t>(o.yResolution) * 1056 / 96);
    selectPage(request, info);
    info->format = kFormatPostScript;
}

} // namespace

double roundHalfDown(double value) {
    const double whole = std::floor(value);
    return value - whole > 0.5 ? whole + 1 : whole;
}

int64_t imageSizeOf(int32_t width, int32_t height, int32_t bitsPerPixel) {
    const int64_t line = (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
    const int64_t size = line * height;
    return size > INT32_MAX || size < 0 ? -1 : size;
}

int32_t fileInformation(FileInfoRequest* request) {
    FileInfo* info = request->fileInfo;
    if (info == nullptr) {
        return kResultInvalidRequest;
    }
    const int32_t handle = request->fileHandle;
    const int32_t raster = checkRasterProcedures(handle);
    if (raster < 1) {
        return raster;
    }
    if (kernelFileSeek(handle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    FileKind kind{};
    const int32_t recognized = recognizeFormat(handle, info, &kind);
    if (recognized < 1) {
        return recognized;
    }
    info->bitsPerPixel = request->options.bitsPerPixel;
    info->word40 = 4;
    if (kind == KindPdf) {
        request->options.renderFlags |= kRenderFlagFixedMedia;
        return kResultDamaged; // PDF inspection is not built yet
    }
    measurePostScript(request, info);
    if (kind == KindEps) {
        info->format = kFormatEps;
    }
    selectPage(request, info);
    if (info->bitsPerPixel == 0) {
        info->bitsPerPixel = 24;
    }
    info->xResolution = request->options.xResolution;
    info->yResolution = request->options.yResolution;
    const int64_t size = imageSizeOf(info->width, info->height, info->bitsPerPixel);
    info->imageSize = static_cast<int32_t>(size);
    return kResultOk;
}
