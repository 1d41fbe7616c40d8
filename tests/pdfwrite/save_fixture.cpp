// SPDX-License-Identifier: AGPL-3.0-or-later
#include "save_fixture.h"

#include "kernel/row_services.h"
#include "kernel/save_services.h"
#include "pdfwrite/save.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/pages_save.h>

#include <cstring>

namespace writertest {

// Builds save requests around patterned bitmaps, runs them through fltSave or fltSavePages, and
// works out the colours the saved pages should show. A SaveSetup holds the request together with
// the path, bitmap and options that the request points into, so it has to outlive the saves that
// use it. For a save of many pages, savePages lends the setups' requests to the kernel through two
// callbacks that share one SetupFeed and count their calls. fillPattern and expectedColor work on
// the same bitmap, one writing the source pixels and the other predicting their converted colour.
SaveSetup::SaveSetup(const std::string& path, int32_t width, int32_t height, int32_t bitmapBits,
                     int32_t rowOrder, int32_t format, int32_t saveBits)
    : request_(std::make_unique<SaveRequest>()), path_(path) {
    std::memset(request_.get(), 0, sizeof(SaveRequest));
    if (kernelBitmapCreate(&bitmap_, width, height, bitmapBits, rowOrder) == 1) {
        fillPattern(bitmap_);
    }
    options_.pageNumber = 1;
    request_->fileName = path_.c_str();
    request_->bitmap = &bitmap_;
    request_->bitsPerPixel = saveBits;
    request_->format = format;
    request_->saveOptions = &options_;
    kernelFillRowServices(request_.get());
    kernelFillSaveServices(request_.get());
}

SaveSetup::~SaveSetup() {
    kernelBitmapFree(&bitmap_);
}

void SaveSetup::setPasswords(const char* user, const char* owner, bool use128,
                             int32_t permissions) {
    // Copying one byte less than the field leaves its last byte at the zero set by the
    // constructor, so an overlong password is cut but still terminated.
    std::strncpy(request_->userPassword, user, sizeof request_->userPassword - 1);
    std::strncpy(request_->ownerPassword, owner, sizeof request_->ownerPassword - 1);
    request_->use128BitKey = use128 ? 1 : 0;
    request_->permissions = permissions;
}

int32_t SaveSetup::save() {
    return fltSave(request_.get());
}

namespace {

struct SetupFeed {
    const std::vector<SaveSetup*>* pages;
    PagesCalls calls;
};

// The index is used unchecked, so it must stay below the pageCount given in the sequence. The
// request is only lent; the setup goes on owning it.
int32_t openSetupPage(void* host, uint32_t index, int32_t /*codedRefused*/, SaveRequest** page,
                      const CodedImage** coded) {
    auto* feed = static_cast<SetupFeed*>(host);
    *page = &(*feed->pages)[index]->request();
    *coded = nullptr;
    ++feed->calls.opened;
    return 1;
}

// Only counts, since opening a page allocated nothing.
void closeSetupPage(void* host, uint32_t /*index*/) {
    ++static_cast<SetupFeed*>(host)->calls.closed;
}

} // namespace

// The request built here carries only file-wide values; bitmaps, formats and page options come
// from each setup's own request.
int32_t savePages(const std::string& path, const std::vector<SaveSetup*>& pages,
                  const PagesFile& file, PagesCalls* calls) {
    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof(SaveRequest));
    request->fileName = path.c_str();
    std::strncpy(request->userPassword, file.userPassword, sizeof request->userPassword - 1);
    std::strncpy(request->ownerPassword, file.ownerPassword, sizeof request->ownerPassword - 1);
    request->use128BitKey = file.use128 ? 1 : 0;
    request->permissions = file.permissions;
    SetupFeed feed{&pages, {}};
    PageSequence sequence{};
    sequence.size = sizeof sequence;
    sequence.pageCount = static_cast<uint32_t>(pages.size());
    sequence.openPage = &openSetupPage;
    sequence.closePage = &closeSetupPage;
    sequence.host = &feed;
    const int32_t result = fltSavePages(request.get(), &sequence);
    // Read after the call, because the sequence record is where fltSavePages leaves the failed
    // page.
    feed.calls.failedPage = sequence.failedPage;
    if (calls != nullptr) {
        *calls = feed.calls;
    }
    return result;
}

void fillPattern(KernelBitmap& bitmap, bool invertedPalette) {
    const int32_t bits = bitmap.bitsPerPixel;
    uint8_t* palette = kernelBitmapPaletteEntries(&bitmap);
    if (bits <= 8 && palette != nullptr) {
        // A colour palette, so that depth reductions show.
        for (int i = 0; i < (1 << bits); ++i) {
            palette[4 * i + 0] = static_cast<uint8_t>(i * 37 + 11);
            palette[4 * i + 1] = static_cast<uint8_t>(255 - i * 23);
            palette[4 * i + 2] = static_cast<uint8_t>(i * 91 + 5);
            palette[4 * i + 3] = 0;
        }
        // Two entries need plain black and white, so the colours computed above are replaced.
        if (bits == 1) {
            const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
            std::memcpy(palette, invertedPalette ? white : black, 4);
            std::memcpy(palette + 4, invertedPalette ? black : white, 4);
        }
    }
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            if (bits <= 8) {
                const uint32_t count = 1u << bits;
                kernelBitmapSetPixel(&bitmap, x, y,
                                     static_cast<uint32_t>(x * 7 + y * 3 + x * y) % count);
            } else {
                // The last column reaches 255, and a bitmap one pixel wide divides by 1 instead of
                // 0.
                const uint32_t r = (x * 255 / (bitmap.width > 1 ? bitmap.width - 1 : 1)) & 0xff;
                const uint32_t g = (y * 255 / (bitmap.height > 1 ? bitmap.height - 1 : 1)) & 0xff;
                const uint32_t b = static_cast<uint32_t>((x * 13 + y * 29) & 0xff);
                kernelBitmapSetPixel(&bitmap, x, y, (r << 16) | (g << 8) | b);
            }
        }
    }
}

uint32_t expectedColor(const KernelBitmap& bitmap, int32_t x, int32_t y, int32_t saveBits,
                       bool gray) {
    const uint32_t rgb = kernelBitmapPixelRgb(&bitmap, x, y);
    if (saveBits == 24) {
        return rgb;
    }
    if (!gray && bitmap.bitsPerPixel <= 8 && bitmap.bitsPerPixel <= saveBits && saveBits != 1) {
        return rgb; // indices kept with the bitmap's palette
    }
    const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    // Adding 500 before dividing by 1000 rounds to the nearest grey.
    const uint32_t luminance = (299 * r + 587 * g + 114 * b + 500) / 1000;
    const uint32_t levels = (1u << saveBits) - 1;
    // Rounds to the nearest level, then spreads the levels back over 0 to 255. At 4 bits,
    // luminance 100 gives (1500 + 127) / 255 = 6, shown as 6 * 255 / 15 = 102. At 1 bit, 127 turns
    // black and 128 white.
    const uint32_t level = (luminance * levels + 127) / 255;
    const uint32_t shade = level * 255 / levels;
    return (shade << 16) | (shade << 8) | shade;
}

} // namespace writertest
