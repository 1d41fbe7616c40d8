#include "python/src/page_transfer.h"

#include "base/result.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace pybinding {

namespace {

// A page file: this header, the 1024 bytes of the palette when the page
// has one, then the rows top first.
struct PageFileHeader {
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
constexpr size_t kMaxTextField = 1 << 16;

class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] bool isOpen() const { return descriptor_ >= 0; }
    [[nodiscard]] bool closeChecked() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return close(descriptor) == 0;
    }

  private:
    int descriptor_;
};

bool writeAll(int descriptor, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int descriptor, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = read(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeText(int descriptor, const std::string& text) {
    const auto length = static_cast<uint32_t>(std::min(text.size(), kMaxTextField));
    return writeAll(descriptor, &length, sizeof length) &&
           writeAll(descriptor, text.data(), length);
}

bool readText(int descriptor, std::string& text) {
    uint32_t length = 0;
    if (!readAll(descriptor, &length, sizeof length) || length > kMaxTextField) {
        return false;
    }
    text.resize(length);
    return readAll(descriptor, text.data(), length);
}

[[noreturn]] void notWhole() {
    throw host::Error(kResultReadFailed.code(), "read", {}, 0,
                      "a rendered page could not be read back from its worker");
}

} // namespace

PrivateFolder::PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? std::string(base) : "/tmp");
    pattern += "/pdffilter-pages-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        throw host::Error(kResultCannotCreate.code(), "mkdtemp", {}, 0,
                          std::string("cannot make a folder for the rendering: ") +
                              std::strerror(errno));
    }
    path_ = name.data();
}

PrivateFolder::~PrivateFolder() {
    if (DIR* folder = opendir(path_.c_str()); folder != nullptr) {
        while (const dirent* entry = readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                (void)unlinkat(dirfd(folder), entry->d_name, 0);
            }
        }
        closedir(folder);
    }
    (void)rmdir(path_.c_str());
}

std::string pageFileName(const std::string& folder, int32_t page) {
    return folder + "/page-" + std::to_string(page);
}

std::string failureFileName(const std::string& folder, size_t worker) {
    return folder + "/failure-" + std::to_string(worker);
}

bool writePageFile(const std::string& name, int32_t page, const host::Bitmap& bitmap) {
    Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        return false;
    }
    const uint8_t* palette = bitmap.palette();
    const PageFileHeader header{page,
                                bitmap.width(),
                                bitmap.height(),
                                bitmap.bitsPerPixel(),
                                bitmap.bytesPerLine(),
                                bitmap.xResolution(),
                                bitmap.yResolution(),
                                palette != nullptr ? static_cast<int32_t>(kPaletteBytes) : 0};
    if (!writeAll(file.get(), &header, sizeof header) ||
        (palette != nullptr && !writeAll(file.get(), palette, kPaletteBytes))) {
        return false;
    }
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        if (!writeAll(file.get(), bitmap.row(y), static_cast<size_t>(bitmap.bytesPerLine()))) {
            return false;
        }
    }
    return file.closeChecked();
}

void writeFailureFile(const std::string& name, const host::Error& error) {
    Descriptor file(open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        return;
    }
    const std::array<int32_t, 2> numbers{error.code(), error.page()};
    (void)(writeAll(file.get(), numbers.data(), sizeof numbers) &&
           writeText(file.get(), error.call()) && writeText(file.get(), error.what()) &&
           writeText(file.get(), error.interpreterMessage()));
}

PageImage takePageFile(const std::string& name) {
    Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    (void)unlink(name.c_str());
    PageFileHeader header{};
    if (!file.isOpen() || !readAll(file.get(), &header, sizeof header)) {
        notWhole();
    }
    const int64_t minimumLine = (int64_t{header.width} * header.bitsPerPixel + 7) / 8;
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
    if (!readAll(file.get(), image.palette.data(), image.palette.size()) ||
        !readAll(file.get(), image.pixels.data(), image.pixels.size())) {
        notWhole();
    }
    return image;
}

std::optional<host::Error> takeFailureFile(const std::string& name) {
    Descriptor file(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) {
        return std::nullopt;
    }
    (void)unlink(name.c_str());
    std::array<int32_t, 2> numbers{};
    std::string call;
    std::string what;
    std::string said;
    if (!readAll(file.get(), numbers.data(), sizeof numbers) || !readText(file.get(), call) ||
        !readText(file.get(), what) || !readText(file.get(), said)) {
        return std::nullopt;
    }
    return host::Error(numbers[0], call, said, numbers[1], what);
}

} // namespace pybinding
