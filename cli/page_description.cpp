#include "cli/page_description.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "cli/messages.h"
#include <pdffilter/kernel.h>

#include <cstring>

namespace {

constexpr int32_t kAntialiasBits = 4;

int64_t bitmapBytes(int64_t width, int64_t height, int32_t bits) {
    return (width * bits + 31) / 32 * 4 * height;
}

int32_t fltInfoOf(const std::string& file, int32_t page, const RenderOptions& options,
                  FileInfo* info, FileOptions* fileOptions) {
    KernelFile opened = KernelFile::open(file.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!opened.isOpen()) {
        return kResultCannotOpen.code();
    }
    *info = FileInfo{};
    *fileOptions = FileOptions{};
    fileOptions->pageNumber = page;
    FileInfoRequest request{};
    request.fileName = file.c_str();
    request.fileHandle = opened.handle();
    request.fileInfo = info;
    request.fileOptions = fileOptions;
    request.options = options;
    return fltInfo(&request);
}

} // namespace

void fillRenderOptions(RenderOptions* options, const RenderSettings& settings, int32_t xDpi,
                       int32_t yDpi) {
    options->xResolution = xDpi;
    options->yResolution = yDpi;
    options->bitsPerPixel = settings.bits;
    // The filter smooths only at 8 bits per pixel and more.
    options->textAlphaBits = settings.antialias ? kAntialiasBits : 1;
    options->graphicsAlphaBits = settings.antialias ? kAntialiasBits : 1;
    // Bit 4 keeps the interpreter from being asked for CIE-based colour.
    options->renderFlags = settings.cieColor ? 0 : kRenderFlagNoCieColor;
    // The scan of the fonts folder is a part of every interpreter start
    // that grows with the fonts installed.
    options->noFontPath = settings.fontPath ? 0 : 1;
    std::memcpy(options->password, settings.password.c_str(), settings.password.size() + 1);
}

std::string tooLargeMessage(int32_t page, int64_t width, int64_t height, int32_t bits, int32_t xDpi,
                            int32_t yDpi) {
    if (width <= INT32_MAX && height <= INT32_MAX &&
        bitmapBytes(width, height, bits) <= kKernelMaxBitmapBytes) {
        return {};
    }
    return cli::pageTooLargeMessage(width, height) + " (page " + std::to_string(page) + " at " +
           std::to_string(xDpi) + " x " + std::to_string(yDpi) + " dpi; a bitmap holds at most " +
           "1 GiB at " + std::to_string(bits) + " bits per pixel: lower --dpi or use --scale-to)";
}

bool describePage(const std::string& file, int32_t page, int32_t xDpi, int32_t yDpi,
                  const RenderSettings& settings, FileInfo* info, FileOptions* fileOptions,
                  std::string* message) {
    RenderOptions options{};
    fillRenderOptions(&options, settings, xDpi, yDpi);
    const int32_t described = fltInfoOf(file, page, options, info, fileOptions);
    if (described == kResultInvalidRequest) {
        // A page whose pixel size does not fit: its size in points says how
        // large it would be.
        RenderOptions points = options;
        points.xResolution = 72;
        points.yResolution = 72;
        FileInfo atPoints{};
        FileOptions pageOptions{};
        if (fltInfoOf(file, page, points, &atPoints, &pageOptions) == kResultOk) {
            const int32_t bits = atPoints.bitsPerPixel;
            const std::string large =
                tooLargeMessage(page, int64_t{atPoints.width} * xDpi / 72,
                                int64_t{atPoints.height} * yDpi / 72, bits, xDpi, yDpi);
            if (!large.empty()) {
                *message = large;
                return false;
            }
        }
    }
    if (described == kResultCannotOpen) {
        *message = cli::openFailure(file.c_str());
        return false;
    }
    if (described != kResultOk) {
        *message = cli::describeResult(described, "fltInfo", cli::Activity::Reading);
        return false;
    }
    *message = tooLargeMessage(page, info->width, info->height, info->bitsPerPixel, xDpi, yDpi);
    return message->empty();
}
