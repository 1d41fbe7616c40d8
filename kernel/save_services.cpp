// SPDX-License-Identifier: AGPL-3.0-or-later
// The kernel's save services (kernel/save_services.h): bitmaps read
// directly, reduced to the requested depth by the rules of kernel/row_services.h, coded by the
// shared codecs.
#include "kernel/save_services.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "companions/codecs/codec_file_output.h"
#include "companions/codecs/fax_codec.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/jbig2_codec.h"
#include "companions/codecs/jpeg_codec.h"
#include "companions/codecs/lzw_codec.h"
#include "kernel/row_services.h"
#include "platform/win_api.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What the coder wants of each pixel. Every reduction is the row
// services' (kernel/row_services.h), so that a page shows the same picture
// whichever path coded it; rows that need no reduction are read where they
// are stored.
enum class RowKind {
    ink,          // 1 bit, 1 = black (fax, JBIG2)
    levels,       // the rows of the uncompressed page at outBits (LZW)
    gray,         // 8 bits of gray levels (JPEG)
    blueGreenRed, // 24 bits (JPEG)
    redGreenBlue, // 24 bits (LZW)
};

// Whether the colour of palette entry i is black for the row services.
bool blackEntry(const KernelBitmap* bitmap, int i) {
    // Palette entries are four bytes in the order blue, green, red, 0, so e[2] is red. Pure red
    // gives (299 x 255 + 500) / 1000 = 76 and counts as black; pure green gives 150 and counts as
    // white.
    const uint8_t* e = kernelBitmapPaletteEntries(bitmap) + 4 * i;
    return kernelLuminance(e[2], e[1], e[0]) < 128;
}

// The rows of a kernel bitmap top first, in the form a coder wants.
class BitmapRows final : public codecs::CodecRows {
  public:
    // Only stores its arguments. The bitmap is borrowed and must outlive this object, and
    // prepare() must have succeeded before the first call of row().
    BitmapRows(KernelBitmap* bitmap, RowKind kind, int32_t outBits)
        : bitmap_(bitmap), kind_(kind), outBits_(outBits) {}
    // The destructor gives back the row services' buffers, so a copy would give them back twice.
    BitmapRows(const BitmapRows&) = delete;
    BitmapRows& operator=(const BitmapRows&) = delete;
    ~BitmapRows() {
        // rowBuffer_ is set only when kernelPrepareRows succeeded. On the direct path, or after a
        // failed preparation, it is null and there is nothing to finish.
        if (rowBuffer_ != nullptr) {
            (void)kernelFinishRows(bitmap_, &prepared_, &flags_, &rowBuffer_, &conversion_);
        }
    }

    Result prepare() {
        int32_t rowBytes = 0;
        if (const Result r =
                codecs::packedRowBytes(bitmap_->width, bitmap_->height, outBits_, &rowBytes);
            !r.ok()) {
            return r;
        }
        chooseDirect();
        if (direct_ != Direct::none) {
            if (direct_ == Direct::inverted) {
                // The inverted bits go into a row of our own, because the caller's bitmap must
                // stay as it is. Rows taken as stored need no buffer at all.
                return allocate(static_cast<size_t>(rowBytes));
            }
            return kResultOk;
        }
        // The row services deliver 1-bit rows with 0 = black: the fax and
        // JBIG2 coders want them the other way round.
        if (kind_ == RowKind::ink) {
            // invert() masks the last byte of row_, so row_ must have the size of the packed row,
            // not of the row services' 32-bit aligned line.
            if (auto r = allocate(static_cast<size_t>(rowBytes)); !r.ok()) return r;
        }
        // Both values are kept in members because kernelGetRow must later get the same ones as
        // kernelPrepareRows. Red, green, blue is the services' default order, so redGreenBlue
        // needs no flag.
        flags_ = kind_ == RowKind::blueGreenRed ? kSaveFlagNativeBgr : 0;
        valueA_ = kind_ == RowKind::gray ? kRowConversionGray : 0;
        return Result::fromCode(kernelPrepareRows(bitmap_, &prepared_, outBits_, &flags_,
                                                  &rowBuffer_, 1, valueA_, 0, &conversion_));
    }

    // y counts from the top of the picture. An inverted or converted row lies in a buffer that the
    // next call overwrites, so the pointer holds only until then; a stored row points straight
    // into the bitmap.
    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override {
        if (direct_ != Direct::none) {
            const uint8_t* stored = kernelBitmapRowAt(bitmap_, y);
            if (stored == nullptr) {
                return kResultInvalidRequest.code();
            }
            if (direct_ == Direct::stored) {
                *row = stored;
                return kResultOk.code();
            }
            invert(stored);
            *row = row_.data();
            return kResultOk.code();
        }
        // kernelGetRow counts rows as they are stored, while y counts from the top. Unless
        // rowOrder is 1 the index is mirrored: with a height of 100, y = 0 asks for stored row 99
        // and y = 99 for row 0.
        const int32_t index = bitmap_->rowOrder == 1 ? y : bitmap_->height - 1 - y;
        if (const Result r = Result::fromCode(kernelGetRow(bitmap_, prepared_, rowBuffer_, index, 1,
                                                           flags_, valueA_, 0, conversion_));
            !r.ok()) {
            return r.code();
        }
        if (kind_ == RowKind::ink) {
            invert(rowBuffer_);
            *row = row_.data();
        } else {
            *row = rowBuffer_;
        }
        return kResultOk.code();
    }

  private:
    enum class Direct { none, stored, inverted };

    // Rows the coder can take as they are stored, or bit for bit inverted.
    void chooseDirect() {
        const int32_t bits = bitmap_->bitsPerPixel;
        if (bits == 1 && (kind_ == RowKind::ink || (kind_ == RowKind::levels && outBits_ == 1))) {
            // With the palette black, white, oneBlack is false: ink rows are inverted and 1-bit
            // levels are taken as stored. With white, black it is the other way round. When both
            // entries fall on the same side, the stored bits do not tell black from white, and
            // direct_ stays none so that the row services work out the colour.
            const bool zeroBlack = blackEntry(bitmap_, 0), oneBlack = blackEntry(bitmap_, 1);
            if (zeroBlack != oneBlack) {
                // The stored bits already say black or white; ink wants 1 for
                // black, the page's 1-bit rows 0 for black.
                const bool storedIsInk = oneBlack;
                direct_ =
                    storedIsInk == (kind_ == RowKind::ink) ? Direct::stored : Direct::inverted;
            }
            return;
        }
        // Only an equal depth qualifies: a 4-bit bitmap asked for at 8 bits still goes through the
        // row services. So does redGreenBlue from a 24-bit bitmap, as the stored bytes run blue,
        // green, red.
        if ((kind_ == RowKind::levels && outBits_ == bits && bits > 1 && bits <= 8) ||
            (kind_ == RowKind::blueGreenRed && bits == 24)) {
            direct_ = Direct::stored;
        }
    }

    Result allocate(size_t bytes) {
        // resize() reports a lack of memory by throwing; turning that into a result here lets
        // prepare() fail in the same way at each of its steps.
        try {
            row_.resize(bytes);
        } catch (...) {
            return kResultNoMemory;
        }
        return kResultOk;
    }

    // Inverts a 1-bit row; the bits past the width stay 0, as the row
    // services leave them.
    void invert(const uint8_t* source) {
        // The length comes from row_, so the source must hold at least that many bytes. A stored
        // line and the services' row buffer are both padded beyond the packed row, never shorter.
        for (size_t i = 0; i < row_.size(); ++i) {
            row_[i] = static_cast<uint8_t>(~source[i]);
        }
        // For a width of 10 the tail is 2 and the mask keeps the bits 0xC0 of the last byte.
        // Without it, padding bits of 0 would come out as 1, which is black for the ink coders.
        const int tail = bitmap_->width % 8;
        if (tail != 0) {
            row_.back() = static_cast<uint8_t>(row_.back() & (0xFF << (8 - tail)));
        }
    }

    KernelBitmap* bitmap_;
    RowKind kind_;
    int32_t outBits_;
    // Decided once by prepare(); row() relies on it to choose between the bitmap and the row
    // services.
    Direct direct_ = Direct::none;
    // This pointer, rowBuffer_ and conversion_ belong together: kernelPrepareRows fills all three
    // and kernelFinishRows takes them back.
    KernelBitmap* prepared_ = nullptr;
    uint8_t* rowBuffer_ = nullptr;
    void* conversion_ = nullptr;
    int32_t flags_ = 0;
    int32_t valueA_ = 0;
    // Holds one inverted row, and stays empty when no inversion is needed.
    std::vector<uint8_t> row_;
};

bool usableBitmap(const KernelBitmap* bitmap) {
    if (bitmap == nullptr || kernelBitmapRowAt(bitmap, 0) == nullptr) {
        return false;
    }
    const int32_t bits = bitmap->bitsPerPixel;
    const bool depthOk =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // Bitmaps of 8 bits or fewer must have a palette, because blackEntry() reads its entries
    // without a null check of its own.
    return depthOk && (bits > 8 || kernelBitmapPaletteEntries(bitmap) != nullptr);
}

// Codes into a kernel file created (or cut) for the purpose.
template <typename Coder> Result codeIntoFile(const char* fileName, Coder&& coder) {
    KernelFile file = KernelFile::open(fileName, kKernelOpenReadWriteCreate,
                                       kKernelPermissionWrite | kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotCreate;
    }
    // Opening keeps the content of an existing file, so it is cut to nothing first; otherwise a
    // shorter stream would leave old bytes behind its end.
    if (kernelFileSetLength(file.handle(), 0) < 1) {
        return kResultWriteFailed;
    }
    codecs::CodecFileOutput sink(file.handle());
    return coder(sink);
}

Result saveFile(const char* fileName, KernelBitmap* bitmap, int32_t code, int32_t bitsPerPixel,
                int32_t quality) {
    if (fileName == nullptr || !usableBitmap(bitmap)) {
        return kResultInvalidRequest;
    }
    // This and subformat get a value only when their lookup recognises the code, so each is read
    // only inside its own branch.
    codecs::FaxMode faxMode;
    codecs::JpegSubformat subformat;
    if (codecs::faxModeForCode(code, &faxMode)) {
        BitmapRows rows(bitmap, RowKind::ink, 1);
        // The rows are prepared before codeIntoFile() opens the file, so a bitmap that cannot be
        // prepared leaves an existing file untouched. The other formats keep the same order.
        if (auto r = rows.prepare(); !r.ok()) return r;
        const codecs::FaxImage image{bitmap->width, bitmap->height, bitmap->yResolution, faxMode};
        return codeIntoFile(fileName, [&](codecs::CodecOutput& sink) {
            return codecs::encodeFax(image, rows, sink);
        });
    }
    if (code == codecs::kCodeJbig2) {
        BitmapRows rows(bitmap, RowKind::ink, 1);
        if (auto r = rows.prepare(); !r.ok()) return r;
        const codecs::Jbig2Image image{bitmap->width, bitmap->height, bitmap->xResolution,
                                       bitmap->yResolution};
        return codeIntoFile(fileName, [&](codecs::CodecOutput& sink) {
            return codecs::encodeJbig2(image, rows, sink);
        });
    }
    if (codecs::jpegSubformatForCode(code, &subformat)) {
        bool colour;
        // The choice looks at depth alone: an 8-bit bitmap becomes gray even if its palette has
        // colours, and a 16-bit one becomes colour.
        if (bitsPerPixel == 0) {
            colour = bitmap->bitsPerPixel > 8;
        } else if (bitsPerPixel == 8 || bitsPerPixel == 24) {
            colour = bitsPerPixel == 24;
        } else {
            return kResultInvalidRequest;
        }
        BitmapRows rows(bitmap, colour ? RowKind::blueGreenRed : RowKind::gray, colour ? 24 : 8);
        if (auto r = rows.prepare(); !r.ok()) return r;
        const codecs::JpegImage image{bitmap->width, bitmap->height,
                                      colour ? codecs::JpegInput::blueGreenRed
                                             : codecs::JpegInput::gray,
                                      subformat, codecs::jpegQualityForValue(quality, subformat)};
        return codeIntoFile(fileName, [&](codecs::CodecOutput& sink) {
            return codecs::encodeJpeg(image, rows, sink);
        });
    }
    return kResultInvalidRequest;
}

Result saveMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t code, int32_t bitsPerPixel,
                  int32_t* byteCount) {
    // 2 is a valid depth for the output though no usable bitmap has it, so 2-bit rows always come
    // from the row services.
    const bool depthOk = bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 ||
                         bitsPerPixel == 8 || bitsPerPixel == 24;
    if (memoryHandle == nullptr || byteCount == nullptr || code != codecs::kCodeLzw ||
        !usableBitmap(bitmap) || !depthOk) {
        return kResultInvalidRequest;
    }
    BitmapRows rows(bitmap, bitsPerPixel == 24 ? RowKind::redGreenBlue : RowKind::levels,
                    bitsPerPixel);
    if (auto r = rows.prepare(); !r.ok()) return r;
    // The whole stream is collected first, since its size must be known before the global block
    // can be allocated.
    codecs::CodecBuffer sink;
    if (const Result r = codecs::encodeLzw(bitmap->width, bitmap->height, bitsPerPixel, rows, sink);
        !r.ok()) {
        return r;
    }
    const std::vector<uint8_t>& bytes = sink.bytes();
    // A moveable block is known by its handle; GlobalLock gives the address to copy to.
    HGLOBAL memory = GlobalAlloc(kGmemMoveable, bytes.size());
    if (memory == nullptr) {
        return kResultNoMemory;
    }
    void* block = GlobalLock(memory);
    if (block == nullptr) {
        // The caller has not been given the handle yet, so the block must be freed here.
        GlobalFree(memory);
        return kResultNoMemory;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    // The block is handed over unlocked, and the caller's two values are set only now, so a
    // failure leaves them as they were.
    GlobalUnlock(memory);
    *memoryHandle = memory;
    *byteCount = static_cast<int32_t>(bytes.size());
    return kResultOk;
}

// Guards gOptions, which all threads share; without it a reader could copy a record that is half
// old and half new.
std::mutex gOptionsLock;
uint8_t gOptions[kKernelSaveOptionsSize] = {kKernelSaveOptionsSize, 0, 0, 0};

} // namespace

extern "C" int32_t kernelSaveFile(const char* fileName, KernelBitmap* bitmap, int32_t formatCode,
                                  int32_t bitsPerPixel, int32_t quality, int32_t, int32_t, int32_t,
                                  int32_t) {
    // No exception may pass through the C interface to the host, so whatever is thrown below
    // becomes the no-memory code.
    try {
        return saveFile(fileName, bitmap, formatCode, bitsPerPixel, quality).code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

extern "C" int32_t kernelSaveMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t formatCode,
                                    int32_t bitsPerPixel, int32_t, int32_t* byteCount, int32_t) {
    try {
        return saveMemory(memoryHandle, bitmap, formatCode, bitsPerPixel, byteCount).code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

extern "C" int32_t kernelGetSaveOptions(void* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize < kKernelSaveOptionsSize) {
        return kResultInvalidRequest.code();
    }
    std::lock_guard<std::mutex> hold(gOptionsLock);
    std::memcpy(buffer, gOptions, sizeof gOptions);
    return kResultOk.code();
}

extern "C" int32_t kernelSetSaveOptions(const void* options) {
    if (options == nullptr) {
        return kResultInvalidRequest.code();
    }
    uint32_t size;
    // Copied rather than read through a cast, because the record may lie at any alignment. The
    // remaining bytes are read only once the size word has proved right.
    std::memcpy(&size, options, sizeof size);
    if (size != kKernelSaveOptionsSize) {
        return kResultInvalidRequest.code();
    }
    std::lock_guard<std::mutex> hold(gOptionsLock);
    // The size word is copied too; as it was just checked, gOptions keeps starting with its own
    // size.
    std::memcpy(gOptions, options, sizeof gOptions);
    return kResultOk.code();
}

extern "C" void kernelFillSaveServices(SaveRequest* request) {
    // Sets just these four members; whatever else the request holds, such as the row services,
    // stays.
    request->saveFile = kernelSaveFile;
    request->saveMemory = kernelSaveMemory;
    request->getSaveOptions = kernelGetSaveOptions;
    request->setSaveOptions = kernelSetSaveOptions;
}
