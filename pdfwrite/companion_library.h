// A companion library loaded by name for one page and freed as soon as its
// entry has returned (or on the way out).
#pragma once

#include "filter/records.h"
#include "platform/win_api.h"

#include <cstdint>

extern "C" {
// The fax library's entry: (request, target file handle, bitmap, bits per
// pixel, fax code, flags, conversionValueA, conversionValueB, 0, 0, 0, 0).
// Writes the raw CCITT data at the handle's position.
typedef int32_t (*SaveRawFaxEntry)(SaveRequest* request, int32_t file, KernelBitmap* bitmap,
                                   int32_t bitsPerPixel, int32_t faxCode, int32_t flags,
                                   int32_t conversionValueA, int32_t conversionValueB,
                                   int32_t zero1, int32_t zero2, int32_t zero3, int32_t zero4);
}

#pragma pack(push, 1)
// Windows' BITMAPINFOHEADER, 40 bytes: the row header of the compression
// library. A negative height means the first row is the top row.
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

extern "C" {
// The compression library's entry: (row block, row header, output block,
// address of the size (in: the block's size, out: bytes written), quality,
// 0, JPEG code, 0, 0). kResultInvalidRequest asks for a larger block.
typedef int32_t (*SaveBufferEntry)(const uint8_t* rows, const BitmapInfoHeader* header,
                                   uint8_t* output, int32_t* size, int32_t quality, int32_t zero1,
                                   int32_t jpegCode, int32_t zero2, int32_t zero3);
}

inline constexpr const char* kFaxLibraryName = "QFFAX14N.DLL";
inline constexpr const char* kCompressionLibraryName = "QFCMP14N.DLL";

class CompanionLibrary {
  public:
    explicit CompanionLibrary(const char* name) : module_(LoadLibraryA(name)) {}
    ~CompanionLibrary() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    CompanionLibrary(const CompanionLibrary&) = delete;
    CompanionLibrary& operator=(const CompanionLibrary&) = delete;

    [[nodiscard]] bool loaded() const { return module_ != nullptr; }
    template <typename Entry> [[nodiscard]] Entry entry(const char* name) const {
        return module_ == nullptr ? nullptr
                                  : reinterpret_cast<Entry>(GetProcAddress(module_, name));
    }

  private:
    HMODULE module_;
};
