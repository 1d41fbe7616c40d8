// The kernel's save services (kernel/save_services.h): bitmaps read
// directly, reduced by the documented rules, coded by the shared codecs.
#include "kernel/save_services.h"

#include "companions/codecs/fax_codec.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/jbig2_codec.h"
#include "companions/codecs/jpeg_codec.h"
#include "companions/codecs/kernel_file_sink.h"
#include "companions/codecs/lzw_codec.h"
#include "filter/kernel_file.h"
#include "filter/kernel_services.h"
#include "filter/result.h"
#include "kernel/host_api.h"
#include "platform/win_api.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The reductions of the kernel's row services (kernel/row_services.h), so
// that a page shows the same picture whichever path coded it.
uint32_t luminance(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

bool isInk(uint32_t rgb) {
    return luminance(rgb) < 128;
}

// What the coder wants of each pixel.
enum class RowKind {
    ink,          // 1 bit, 1 = black (fax, JBIG2)
    levels,       // outBits bits: the bitmap's indices when its palette fits,
                  // else gray levels; 1 bit: 0 = black (/DeviceGray)
    gray,         // 8 bits of luminance
    blueGreenRed, // 24 bits
    redGreenBlue, // 24 bits
};

// The colour of pixel x of a stored row.
uint32_t colourAt(const KernelBitmap* bitmap, const uint8_t* row, int32_t x) {
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; };
    switch (bitmap->bitsPerPixel) {
    case 16: {
        const uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
        auto expand = [](uint32_t five) { return (five << 3) | (five >> 2); };
        return rgb(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    case 24:
        return rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32:
        return rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: {
        const int bits = bitmap->bitsPerPixel;
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        const int index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
        const uint8_t* entry = kernelBitmapPaletteEntries(bitmap) + 4 * index;
        return rgb(entry[2], entry[1], entry[0]);
    }
    }
}

void putSample(uint8_t* row, int32_t bits, int32_t x, uint32_t value) {
    const int perByte = 8 / bits;
    const int shift = 8 - bits * (x % perByte + 1);
    row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | (value << shift));
}

// The rows of a kernel bitmap top first, in the form a coder wants. Rows
// that need no change are handed out where they are stored.
class BitmapRows final : public codecs::RowSource {
  public:
    BitmapRows(const KernelBitmap* bitmap, RowKind kind, int32_t outBits)
        : bitmap_(bitmap), kind_(kind), outBits_(outBits) {}

    [[nodiscard]] int32_t prepare() {
        const int32_t bits = bitmap_->bitsPerPixel;
        int32_t rowBytes = 0;
        const int32_t sized =
            codecs::packedRowBytes(bitmap_->width, bitmap_->height, outBits_, &rowBytes);
        if (sized < 1) {
            return sized;
        }
        const bool paletted = bits <= 8;
        keepIndices_ = kind_ == RowKind::levels && outBits_ > 1 && paletted && bits <= outBits_;
        const uint32_t top = (1u << (outBits_ <= 8 ? outBits_ : 8)) - 1;
        if (paletted) {
            for (int i = 0; i < (1 << bits); ++i) {
                const uint8_t* e = kernelBitmapPaletteEntries(bitmap_) + 4 * i;
                const uint32_t rgb = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
                ink_[i] = isInk(rgb) ? 1 : 0;
                const uint32_t l = luminance(rgb);
                gray_[i] = static_cast<uint8_t>(l);
                level_[i] = static_cast<uint8_t>((l * top + 127) / 255);
            }
        }
        direct_ = (keepIndices_ && bits == outBits_) ||
                  (kind_ == RowKind::blueGreenRed && bits == 24) ||
                  (bits == 1 && kind_ == RowKind::ink && ink_[0] == 0 && ink_[1] == 1) ||
                  (bits == 1 && kind_ == RowKind::levels && outBits_ == 1 && ink_[0] == 1 &&
                   ink_[1] == 0);
        try {
            if (!direct_) {
                row_.resize(static_cast<size_t>(rowBytes));
            }
        } catch (...) {
            return kResultNoMemory;
        }
        return kResultOk;
    }

    [[nodiscard]] int32_t row(int32_t y, const uint8_t** row) override {
        const uint8_t* stored = kernelBitmapRowAt(bitmap_, y);
        if (stored == nullptr) {
            return kResultInvalidRequest;
        }
        if (direct_) {
            *row = stored;
            return kResultOk;
        }
        convert(stored);
        *row = row_.data();
        return kResultOk;
    }

  private:
    uint32_t indexAt(const uint8_t* stored, int32_t x) const {
        const int bits = bitmap_->bitsPerPixel;
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        return (stored[x / perByte] >> shift) & ((1u << bits) - 1);
    }

    void convert(const uint8_t* stored) {
        const int32_t width = bitmap_->width;
        const bool paletted = bitmap_->bitsPerPixel <= 8;
        std::memset(row_.data(), 0, row_.size());
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = paletted ? indexAt(stored, x) : 0;
            const uint32_t rgb = paletted ? 0 : colourAt(bitmap_, stored, x);
            switch (kind_) {
            case RowKind::ink:
                putSample(row_.data(), 1, x, paletted ? ink_[index] : isInk(rgb) ? 1 : 0);
                break;
            case RowKind::levels:
                if (outBits_ == 1) {
                    putSample(row_.data(), 1, x, paletted ? 1 - ink_[index] : isInk(rgb) ? 0 : 1);
                } else if (keepIndices_) {
                    putSample(row_.data(), outBits_, x, index);
                } else {
                    const uint32_t top = (1u << outBits_) - 1;
                    putSample(row_.data(), outBits_, x,
                              paletted ? level_[index] : (luminance(rgb) * top + 127) / 255);
                }
                break;
            case RowKind::gray:
                row_[x] = paletted ? gray_[index] : static_cast<uint8_t>(luminance(rgb));
                break;
            case RowKind::blueGreenRed:
            case RowKind::redGreenBlue: {
                const uint32_t colour = paletted ? colourAt(bitmap_, stored, x) : rgb;
                const bool bgr = kind_ == RowKind::blueGreenRed;
                row_[3 * x] = static_cast<uint8_t>(bgr ? colour : colour >> 16);
                row_[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
                row_[3 * x + 2] = static_cast<uint8_t>(bgr ? colour >> 16 : colour);
                break;
            }
            }
        }
    }

    const KernelBitmap* bitmap_;
    RowKind kind_;
    int32_t outBits_;
    bool direct_ = false;
    bool keepIndices_ = false;
    uint8_t ink_[256] = {};
    uint8_t gray_[256] = {};
    uint8_t level_[256] = {};
    std::vector<uint8_t> row_;
};

bool usableBitmap(const KernelBitmap* bitmap) {
    if (bitmap == nullptr || kernelBitmapRowAt(bitmap, 0) == nullptr) {
        return false;
    }
    const int32_t bits = bitmap->bitsPerPixel;
    const bool depthOk =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return depthOk && (bits > 8 || kernelBitmapPaletteEntries(bitmap) != nullptr);
}

// Codes into a kernel file created (or cut) for the purpose.
template <typename Coder> int32_t codeIntoFile(const char* fileName, Coder&& coder) {
    KernelFile file = KernelFile::open(fileName, kKernelOpenReadWriteCreate,
                                       kKernelPermissionWrite | kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotCreate;
    }
    if (kernelFileSetLength(file.handle(), 0) < 1) {
        return kResultWriteFailed;
    }
    codecs::KernelFileSink sink(file.handle());
    return coder(sink);
}

int32_t saveFile(const char* fileName, KernelBitmap* bitmap, int32_t code, int32_t bitsPerPixel,
                 int32_t quality) {
    if (fileName == nullptr || !usableBitmap(bitmap)) {
        return kResultInvalidRequest;
    }
    codecs::FaxMode faxMode;
    codecs::JpegSubformat subformat;
    if (codecs::faxModeForCode(code, &faxMode)) {
        BitmapRows rows(bitmap, RowKind::ink, 1);
        const int32_t prepared = rows.prepare();
        if (prepared < 1) {
            return prepared;
        }
        const codecs::FaxImage image{bitmap->width, bitmap->height, bitmap->yResolution, faxMode};
        return codeIntoFile(
            fileName, [&](codecs::ByteSink& sink) { return codecs::encodeFax(image, rows, sink); });
    }
    if (code == codecs::kCodeJbig2) {
        BitmapRows rows(bitmap, RowKind::ink, 1);
        const int32_t prepared = rows.prepare();
        if (prepared < 1) {
            return prepared;
        }
        const codecs::Jbig2Image image{bitmap->width, bitmap->height, bitmap->xResolution,
                                       bitmap->yResolution};
        return codeIntoFile(fileName, [&](codecs::ByteSink& sink) {
            return codecs::encodeJbig2(image, rows, sink);
        });
    }
    if (codecs::jpegSubformatForCode(code, &subformat)) {
        bool colour;
        if (bitsPerPixel == 0) {
            colour = bitmap->bitsPerPixel > 8;
        } else if (bitsPerPixel == 8 || bitsPerPixel == 24) {
            colour = bitsPerPixel == 24;
        } else {
            return kResultInvalidRequest;
        }
        BitmapRows rows(bitmap, colour ? RowKind::blueGreenRed : RowKind::gray, colour ? 24 : 8);
        const int32_t prepared = rows.prepare();
        if (prepared < 1) {
            return prepared;
        }
        const codecs::JpegImage image{bitmap->width, bitmap->height,
                                      colour ? codecs::JpegInput::blueGreenRed
                                             : codecs::JpegInput::gray,
                                      subformat, codecs::jpegQualityForValue(quality, subformat)};
        return codeIntoFile(fileName, [&](codecs::ByteSink& sink) {
            return codecs::encodeJpeg(image, rows, sink);
        });
    }
    return kResultInvalidRequest;
}

int32_t saveMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t code, int32_t bitsPerPixel,
                   int32_t* byteCount) {
    const bool depthOk = bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 ||
                         bitsPerPixel == 8 || bitsPerPixel == 24;
    if (memoryHandle == nullptr || byteCount == nullptr || code != codecs::kCodeLzw ||
        !usableBitmap(bitmap) || !depthOk) {
        return kResultInvalidRequest;
    }
    BitmapRows rows(bitmap, bitsPerPixel == 24 ? RowKind::redGreenBlue : RowKind::levels,
                    bitsPerPixel);
    const int32_t prepared = rows.prepare();
    if (prepared < 1) {
        return prepared;
    }
    codecs::BufferSink sink;
    const int32_t coded =
        codecs::encodeLzw(bitmap->width, bitmap->height, bitsPerPixel, rows, sink);
    if (coded < 1) {
        return coded;
    }
    const std::vector<uint8_t>& bytes = sink.bytes();
    HGLOBAL memory = GlobalAlloc(kGmemMoveable, bytes.size());
    if (memory == nullptr) {
        return kResultNoMemory;
    }
    void* block = GlobalLock(memory);
    if (block == nullptr) {
        GlobalFree(memory);
        return kResultNoMemory;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    *memoryHandle = memory;
    *byteCount = static_cast<int32_t>(bytes.size());
    return kResultOk;
}

std::mutex gOptionsLock;
uint8_t gOptions[kKernelSaveOptionsSize] = {kKernelSaveOptionsSize, 0, 0, 0};

} // namespace

extern "C" int32_t kernelSaveFile(const char* fileName, KernelBitmap* bitmap, int32_t formatCode,
                                  int32_t bitsPerPixel, int32_t quality, int32_t, int32_t, int32_t,
                                  int32_t) {
    try {
        return saveFile(fileName, bitmap, formatCode, bitsPerPixel, quality);
    } catch (...) {
        return kResultNoMemory;
    }
}

extern "C" int32_t kernelSaveMemory(void** memoryHandle, KernelBitmap* bitmap, int32_t formatCode,
                                    int32_t bitsPerPixel, int32_t, int32_t* byteCount, int32_t) {
    try {
        return saveMemory(memoryHandle, bitmap, formatCode, bitsPerPixel, byteCount);
    } catch (...) {
        return kResultNoMemory;
    }
}

extern "C" int32_t kernelGetSaveOptions(void* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize < kKernelSaveOptionsSize) {
        return kResultInvalidRequest;
    }
    std::lock_guard<std::mutex> hold(gOptionsLock);
    std::memcpy(buffer, gOptions, sizeof gOptions);
    return kResultOk;
}

extern "C" int32_t kernelSetSaveOptions(const void* options) {
    if (options == nullptr) {
        return kResultInvalidRequest;
    }
    uint32_t size;
    std::memcpy(&size, options, sizeof size);
    if (size != kKernelSaveOptionsSize) {
        return kResultInvalidRequest;
    }
    std::lock_guard<std::mutex> hold(gOptionsLock);
    std::memcpy(gOptions, options, sizeof gOptions);
    return kResultOk;
}

extern "C" void kernelFillSaveServices(SaveRequest* request) {
    request->saveFile = kernelSaveFile;
    request->saveMemory = kernelSaveMemory;
    request->getSaveOptions = kernelGetSaveOptions;
    request->setSaveOptions = kernelSetSaveOptions;
}
