#include "filter/file_information_postscript.h"

#include "filter/abi/result.h"
#include "filter/file_information.h"
#include "filter/file_information_dsc.h"
#include "filter/file_information_sizes.h"

#include <cstdlib>
#include <limits>

namespace {

// 8.5 x 11 inches: 816 and 1056 pixels at 96 dots per inch.
constexpr int64_t kLetterWidthAt96 = 816;
constexpr int64_t kLetterHeightAt96 = 1056;

bool fitsPixels(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

// The pixel size of a box extent in points; the height is held in single
// precision before rounding, the width in double precision.
bool boxPixels(int64_t widthPoints, int64_t heightPoints, const RenderOptions& options,
               int32_t* width, int32_t* height) {
    const double w = static_cast<double>(widthPoints) * options.xResolution / 72.0;
    const float h =
        static_cast<float>(static_cast<double>(heightPoints) * options.yResolution / 72.0);
    int32_t pw = 0;
    int32_t ph = 0;
    if (!roundedPixels(w, &pw) || !roundedPixels(h, &ph)) {
        return false;
    }
    // The image the kernel will allocate for the page must fit as well.
    const int32_t depth = options.bitsPerPixel == 0 ? kDefaultBitsPerPixel : options.bitsPerPixel;
    if (imageSizeOf(pw, ph, depth) < 0) {
        return false;
    }
    *width = pw;
    *height = ph;
    return true;
}

} // namespace

Result measurePostScript(FileInfoRequest* request) {
    FileInfo* info = request->fileInfo;
    const RenderOptions& options = request->options;
    info->totalPages = 1;
    const int64_t defaultWidth = static_cast<int64_t>(options.xResolution) * kLetterWidthAt96 / 96;
    const int64_t defaultHeight =
        static_cast<int64_t>(options.yResolution) * kLetterHeightAt96 / 96;
    if (!fitsPixels(defaultWidth) || !fitsPixels(defaultHeight)) {
        return kResultInvalidRequest;
    }
    info->width = static_cast<int32_t>(defaultWidth);
    info->height = static_cast<int32_t>(defaultHeight);

    const PostScriptHeader header = readPostScriptHeader(request->fileHandle);
    if (header.scanned) {
        // A declared count below 1 counts as not given.
        if (header.pagesDeclared >= 1) {
            info->totalPages = header.pagesDeclared;
        }
        if (header.isDsc && header.hasBoundingBox) {
            const int64_t llx = header.llx;
            const int64_t lly = header.lly;
            const int64_t urx = header.urx;
            const int64_t ury = header.ury;
            // A box that gives no usable size is ignored; the default stays.
            if (llx == 0 && lly == 0) {
                (void)boxPixels(urx, ury, options, &info->width, &info->height);
            } else if ((options.renderFlags & kRenderFlagFixedMedia) == 0) {
                (void)boxPixels(std::llabs(urx - llx), std::llabs(ury - lly), options, &info->width,
                                &info->height);
            }
        }
    }
    selectPage(request, info);
    info->format = kFormatPostScript;
    return kResultOk;
}
