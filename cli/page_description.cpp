// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/page_description.h"

#include "base/result.h"
#include "cli/messages.h"

// Asks the document for a page's info at the wanted resolution and yields either a filled FileInfo
// or a message saying why the page cannot be had. describePage builds its request with
// loadOptionsOf and passes sizes through tooLargeMessage, both the ones the document reports and
// the ones it scales up itself after a refused request.
host::LoadOptions loadOptionsOf(const RenderSettings& settings, int32_t xDpi, int32_t yDpi) {
    host::LoadOptions options;
    options.xResolution = xDpi;
    options.yResolution = yDpi;
    options.bitsPerPixel = settings.bits;
    options.antialias = settings.antialias;
    options.cieColor = settings.cieColor;
    options.fontPath = settings.fontPath;
    options.password = settings.password;
    return options;
}

std::string tooLargeMessage(int32_t page, int64_t width, int64_t height, int32_t bits, int32_t xDpi,
                            int32_t yDpi) {
    // An empty string means the page fits; describePage relies on that for its result.
    if (host::fitsKernelBitmap(width, height, bits)) {
        return {};
    }
    return cli::pageTooLargeMessage(width, height) + " (page " + std::to_string(page) + " at " +
           std::to_string(xDpi) + " x " + std::to_string(yDpi) + " dpi; a bitmap holds at most " +
           "1 GiB at " + std::to_string(bits) + " bits per pixel: lower --dpi or use --scale-to)";
}

bool describePage(const host::Document& document, int32_t page, int32_t xDpi, int32_t yDpi,
                  const RenderSettings& settings, FileInfo* info, std::string* message) {
    const host::LoadOptions options = loadOptionsOf(settings, xDpi, yDpi);
    const int32_t described = document.describeInto(page, options, *info);
    if (described == kResultInvalidRequest) {
        // A page whose pixel size does not fit: its size in points says how
        // large it would be.
        host::LoadOptions points = options;
        // At 72 dpi a pixel is one point, so multiplying by dpi / 72 gives the size asked for: 595
        // points at 7200 dpi make 59500 pixels. The product is taken in 64 bits because it may not
        // fit in 32.
        points.xResolution = 72;
        points.yResolution = 72;
        FileInfo atPoints{};
        if (document.describeInto(page, points, atPoints) == kResultOk) {
            const int32_t bits = atPoints.bitsPerPixel;
            const std::string large =
                tooLargeMessage(page, int64_t{atPoints.width} * xDpi / 72,
                                int64_t{atPoints.height} * yDpi / 72, bits, xDpi, yDpi);
            // If the scaled size fits after all, or the second request fails, described still
            // holds the first result and is reported further down.
            if (!large.empty()) {
                *message = large;
                return false;
            }
        }
    }
    if (described == kResultCannotOpen) {
        *message = cli::openFailure(document.fileName().c_str());
        return false;
    }
    if (described != kResultOk) {
        *message = cli::describeResult(described, "fltInfo", cli::Activity::Reading);
        return false;
    }
    *message = tooLargeMessage(page, info->width, info->height, info->bitsPerPixel, xDpi, yDpi);
    return message->empty();
}
