// SPDX-License-Identifier: AGPL-3.0-or-later
// The display device callbacks as a hostile or broken interpreter would call
// them: any order, any device, any size, format and raster stride. Nothing
// may crash or read outside the raster the size callback described; a size
// beyond the request's bitmap is never read at all; the kernel bitmap
// receives at most its own rows; no record, palette or block is left
// behind.
//
// Input: a header of three bytes (bitmap width, height, depth), then
// operations of one byte each: the low three bits choose the callback, bit
// 3 the device (two devices), bit 4 whether preclose counts as the one of a
// stopping instance. presize and size take a width, a height and a stride
// (a small value of one byte when bit 5 is clear, else four bytes, little
// endian, any value) and a format (one of the six requested formats by a
// byte when bit 6 is clear, else four bytes).
#include "kernel/load_services.h"
#include "render/display_callbacks.h"
#include "render/display_image.h"
#include "render/render_state.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The largest raster this target maps; larger ones are only announced
// where the callbacks must refuse them unread.
constexpr uint64_t kMappedRasterBytes = uint64_t{1} << 30;

constexpr uint32_t kFormats[] = {196865, 197633, 198657, 204801, 198660, 198788};
constexpr int32_t kDepths[] = {1, 4, 8, 16, 24, 32};

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= uint32_t{byte()} << (8 * i);
        }
        return value;
    }
    int32_t number(bool wide) {
        return wide ? static_cast<int32_t>(word()) : static_cast<int32_t>(byte()) * 3 + 1;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A raster of exactly the bytes a size call describes, followed by a page
// that may not be read; untouched pages cost nothing.
class Raster {
  public:
    Raster() = default;
    ~Raster() { release(); }
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    // Null when the description cannot be mapped.
    uint8_t* map(uint64_t bytes) {
        release();
        const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const uint64_t rounded = (bytes + page - 1) / page * page;
        length_ = static_cast<size_t>(rounded + page);
        void* base = mmap(nullptr, length_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) {
            length_ = 0;
            return nullptr;
        }
        base_ = static_cast<uint8_t*>(base);
        mprotect(base_ + rounded, static_cast<size_t>(page), PROT_NONE);
        // The raster ends where the guard page begins.
        return base_ + (rounded - bytes);
    }
    // A page nothing may read, for descriptions that must be refused.
    uint8_t* unreadable() {
        release();
        length_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* base = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            length_ = 0;
            return nullptr;
        }
        base_ = static_cast<uint8_t*>(base);
        return base_;
    }

  private:
    void release() {
        if (base_ != nullptr) {
            munmap(base_, length_);
            base_ = nullptr;
        }
    }
    uint8_t* base_ = nullptr;
    size_t length_ = 0;
};

RenderState* gState = nullptr;
RenderState* fuzzRenderState() {
    return gState;
}

int32_t gRowsStored = 0;
int32_t countingRowCallback(FileInfo* info, KernelBitmap* bitmap, uint8_t* row, int32_t flags,
                            int32_t index, int32_t count, void* data) {
    ++gRowsStored;
    if (index < 0 || index >= bitmap->height) {
        std::abort(); // a row the bitmap does not have
    }
    return kernelLoadRowCallback(info, bitmap, row, flags, index, count, data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (gState == nullptr) {
        gState = createRenderState();
        setRenderStateSource(fuzzRenderState);
    }
    Input input(data, size);
    const int32_t width = input.byte() + 1;
    const int32_t height = input.byte() + 1;
    const int32_t depth = kDepths[input.byte() % 6];

    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, width, height, depth, 1) != 1) {
        return 0;
    }
    FileInfo info{};
    info.width = width;
    info.height = height;
    info.bitsPerPixel = depth;
    LoadRequest request{};
    request.bitmap = &bitmap;
    request.fileInfo = &info;
    request.rowCallback = countingRowCallback;
    gState->loadRequest = &request;
    gState->pageDelivered = 0;
    gState->refusedWidth = 0;
    gState->refusedHeight = 0;
    gRowsStored = 0;

    const DisplayCallbackTable& table = kDisplayCallbackTable;
    void* handle = reinterpret_cast<void*>(uintptr_t{0x1000});
    char devices[2] = {};
    Raster rasters[2];
    int32_t deliveries = 0;
    for (int steps = 0; !input.empty() && steps < 64; ++steps) {
        const uint8_t op = input.byte();
        const int which = (op >> 3) & 1;
        void* device = &devices[which];
        const bool wide = (op & 0x20) != 0;
        switch (op & 7) {
        case 0:
            // The interpreter opens a device once before it closes it.
            if (findDisplayImage(handle, device) == nullptr) {
                table.open(handle, device);
            }
            break;
        case 1:
            table.close(handle, device);
            break;
        case 2:
        case 3: {
            const int32_t w = input.number(wide);
            const int32_t h = input.number(wide);
            const int32_t stride = input.number(wide);
            const uint32_t format = (op & 0x40) != 0 ? input.word() : kFormats[input.byte() % 6];
            if ((op & 7) == 2) {
                table.presize(handle, device, w, h, stride, format);
                break;
            }
            const bool described = w > 0 && h > 0 && stride > 0;
            const uint64_t bytes = described ? uint64_t(uint32_t(stride)) * uint32_t(h) : 0;
            uint8_t* pixels = nullptr;
            if (described && bytes <= kMappedRasterBytes) {
                pixels = rasters[which].map(bytes);
            } else if (!rasterFitsBitmap(w, h, &bitmap)) {
                pixels = rasters[which].unreadable();
            } else {
                break; // a raster this target cannot hold
            }
            table.size(handle, device, w, h, stride, format, pixels);
            break;
        }
        case 4:
            ++deliveries;
            table.page(handle, device, 1, 0);
            break;
        case 5:
            gState->stopping = (op & 0x10) != 0 ? 1 : 0;
            ++deliveries;
            table.preclose(handle, device);
            gState->stopping = 0;
            break;
        case 6:
            table.sync(handle, device);
            table.update(handle, device, 0, 0, width, height);
            break;
        default:
            break;
        }
    }
    if (gRowsStored > deliveries * height) {
        std::abort(); // more rows than the bitmap holds, per delivery
    }
    // The interpreter closes every device it opened.
    for (int which = 0; which < 2; ++which) {
        while (findDisplayImage(handle, &devices[which]) != nullptr) {
            table.close(handle, &devices[which]);
        }
    }
    gState->loadRequest = nullptr;
    kernelBitmapFree(&bitmap);
    return 0;
}
