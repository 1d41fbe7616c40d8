// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/result.h"
#include "pdfwrite/compress/compressors.h"
#include "pdfwrite/compress/temporary_file.h"
#include <pdffilter/kernel_services.h>

#include <cstring>

namespace {

constexpr int32_t kSaveOptionsSize = 17;

// The kernel's save options for JBIG2: the record's size (17), 15, then
// 3, 2, 255, 0, 255, 0, 255, 0, 255.
// The record's size (17) and the value 15, least significant byte first,
// then the nine option bytes 3, 2, 255, 0, 255, 0, 255, 0, 255.
constexpr uint8_t kJbig2SaveOptions[kSaveOptionsSize] = {17, 0,   0, 0,   15, 0,   0, 0,  3,
                                                         2,  255, 0, 255, 0,  255, 0, 255};

// Puts the kept save options back on every way out.
class KeptSaveOptions {
  public:
    explicit KeptSaveOptions(const SaveRequest& request) : request_(request) {}
    ~KeptSaveOptions() {
        if (kept_) {
            (void)request_.setSaveOptions(options_);
        }
    }
    KeptSaveOptions(const KeptSaveOptions&) = delete;
    KeptSaveOptions& operator=(const KeptSaveOptions&) = delete;
    [[nodiscard]] Result keepAndSet(const uint8_t* options) {
        if (auto r = Result::fromCode(request_.getSaveOptions(options_, kSaveOptionsSize)); !r.ok())
            return r;
        kept_ = true;
        return Result::fromCode(request_.setSaveOptions(options));
    }

  private:
    const SaveRequest& request_;
    uint8_t options_[kSaveOptionsSize] = {};
    bool kept_ = false;
};

// A copy of a kernel bitmap, freed on the way out.
class BitmapCopy {
  public:
    BitmapCopy() { std::memset(&bitmap_, 0, sizeof bitmap_); }
    ~BitmapCopy() {
        if (copied_) {
            kernelBitmapFree(&bitmap_);
        }
    }
    BitmapCopy(const BitmapCopy&) = delete;
    BitmapCopy& operator=(const BitmapCopy&) = delete;
    [[nodiscard]] Result copy(const KernelBitmap* source) {
        const Result result =
            Result::fromCode(kernelBitmapCopy(&bitmap_, source, kKernelBitmapRecordSize));
        copied_ = result.ok();
        return result;
    }
    KernelBitmap* get() { return &bitmap_; }

  private:
    KernelBitmap bitmap_;
    bool copied_ = false;
};

} // namespace

Result compressJbig2(SaveContext& context, CompressedBlock& block) {
    SaveRequest& request = *context.request;
    if (request.saveFile == nullptr || request.getSaveOptions == nullptr ||
        request.setSaveOptions == nullptr || request.bitsPerPixel != 1) {
        return kResultInvalidRequest;
    }
    TemporaryFile temporary;
    Result saved = kResultOk;
    {
        KeptSaveOptions options(request);
        if (auto r = options.keepAndSet(kJbig2SaveOptions); !r.ok()) return r;
        if (auto r = temporary.create("jb2"); !r.ok()) return r;
        // The coder codes black pixels as JBIG2 1-bits, which decode to
        // sample 0. A 1-bit bitmap is coded from a copy whose entry 0 is
        // black, so that index 0 pixels give sample 0, which the page's
        // /Indexed palette (the bitmap's own order) paints with entry 0.
        // Deeper bitmaps keep their colours: the coder takes dark pixels as
        // black, and the page palette of their 1-bit rows is black, white.
        BitmapCopy copy;
        KernelBitmap* coded = request.bitmap;
        if (request.bitmap->bitsPerPixel == 1) {
            if (auto r = copy.copy(request.bitmap); !r.ok()) return r;
            static const uint8_t kBlackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            if (auto r = Result::fromCode(kernelBitmapPutColors(copy.get(), kBlackWhite, 2));
                !r.ok())
                return r;
            coded = copy.get();
        }
        saved = Result::fromCode(
            request.saveFile(temporary.name(), coded, kJbig2Code, 0, 0, 0, 0, 0, 0));
    }
    if (!saved.ok()) {
        return saved;
    }
    return readWholeFile(temporary.name(), block);
}
