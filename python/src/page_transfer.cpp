// SPDX-License-Identifier: AGPL-3.0-or-later
#include "python/src/page_transfer.h"

#include "base/result.h"
#include "host/error.h"
#include "host/file_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace pybinding {

namespace {

// A page file: this header, the 1024 bytes of the palette when the page
// has one, then the rows top first.
struct PageFileHeader {
    // Written and read as raw memory, so both processes must agree on the order and size of these
    // fields.
    int32_t page;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t bytesPerLine;
    int32_t xDpi;
    int32_t yDpi;
    int32_t paletteBytes;
};

constexpr size_t kPaletteBytes = 256 * 4;

[[noreturn]] void notWhole() {
    throw host::Error(kResultReadFailed.code(), "read", {}, 0,
                      "a rendered page could not be read back from its worker");
}

} // namespace

bool writePageFile(const std::string& name, const PageImage& image) {
    // O_EXCL makes the open fail when the name already exists, so no earlier file is overwritten;
    // 0600 keeps the page to its owner.
    host::Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        return false;
    }
    const PageFileHeader header{
        image.page,         image.width, image.height, image.bitsPerPixel,
        image.bytesPerLine, image.xDpi,  image.yDpi,   static_cast<int32_t>(image.palette.size())};
    // The order is the one takePageFile reads. The close is checked last because a write error may
    // show only there.
    return host::writeAll(file.get(), &header, sizeof header) &&
           host::writeAll(file.get(), image.palette.data(), image.palette.size()) &&
           host::writeAll(file.get(), image.pixels.data(), image.pixels.size()) &&
           file.closeChecked();
}

PageImage takePageFile(const std::string& name) {
    // The name is removed straight after the open, so the file goes even when a check below
    // throws; the open descriptor still reads its data.
    host::Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    (void)unlink(name.c_str());
    PageFileHeader header{};
    if (!file.isOpen() || !host::readAll(file.get(), &header, sizeof header)) {
        notWhole();
    }
    // Bits rounded up to whole bytes, in 64 bits so that the product cannot overflow: 10 pixels of
    // 1 bit need 2 bytes.
    const int64_t minimumLine = (int64_t{header.width} * header.bitsPerPixel + 7) / 8;
    // Checked before anything is allocated: a negative height would turn into a huge size_t in the
    // resize below.
    if (header.width < 0 || header.height < 0 || header.bytesPerLine < minimumLine ||
        (header.paletteBytes != 0 && header.paletteBytes != static_cast<int32_t>(kPaletteBytes))) {
        notWhole();
    }
    PageImage image;
    image.page = header.page;
    image.width = header.width;
    image.height = header.height;
    image.bitsPerPixel = header.bitsPerPixel;
    image.bytesPerLine = header.bytesPerLine;
    image.xDpi = header.xDpi;
    image.yDpi = header.yDpi;
    image.palette.resize(static_cast<size_t>(header.paletteBytes));
    image.pixels.resize(static_cast<size_t>(header.bytesPerLine) *
                        static_cast<size_t>(header.height));
    // The sizes come from the header, so a file cut short fails here.
    if (!host::readAll(file.get(), image.palette.data(), image.palette.size()) ||
        !host::readAll(file.get(), image.pixels.data(), image.pixels.size())) {
        notWhole();
    }
    return image;
}

} // namespace pybinding
