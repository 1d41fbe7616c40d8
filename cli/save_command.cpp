// pdffilter save IMAGE... -o OUT.pdf [options]: the kernel's part of a
// save. The image is read into a kernel bitmap and handed to fltSave with
// the row services and the save options the options ask for.
#include "cli/commands.h"
#include "filter/kernel_services.h"
#include "filter/records.h"
#include "filter/result.h"
#include "kernel/host_api.h"
#include "kernel/image_files.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kSaveUsage =
    "usage: pdffilter save IMAGE -o OUT.pdf [--compress "
    "none|g3|g3-2d|g4|jpeg|jpeg-1|jpeg-2|lzw|jbig2]\n"
    "         [--bits 1|2|4|8|24] [--ascii85|--asciihex] [--points] [--dpi N]\n"
    "         [--user-password P | --user-password-file F | --user-password-env NAME]\n"
    "         [--owner-password P | --owner-password-file F | --owner-password-env NAME]\n"
    "         [--key 40|128] [--permissions N] [--kernel-compress]\n";

struct Compression {
    const char* name;
    int32_t format;
};

constexpr Compression kCompressions[] = {
    {"none", 146},   {"g3", 147},     {"g3-2d", 148}, {"g4", 149},    {"jpeg", 150},
    {"jpeg-1", 151}, {"jpeg-2", 152}, {"lzw", 179},   {"jbig2", 188},
};

struct SaveOptions {
    std::vector<const char*> images;
    const char* output = nullptr;
    int32_t format = 146;
    int32_t bits = 0; // 0: from the image
    int32_t textFlags = 0;
    bool points = false;
    bool kernelCompress = false; // fax and JPEG through the kernel, not the companions
    int32_t dpi = 0;
    std::string userPassword;
    std::string ownerPassword;
    bool use128 = false;
    int32_t permissions = 0;
};

bool parseNumber(const char* text, int32_t& value) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// The first line of a file, without its line end.
bool passwordFromFile(const char* path, std::string& password) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return true;
}

bool passwordFromEnvironment(const char* name, std::string& password) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    password = value;
    return true;
}

// Gives kExitSuccess, or the exit status of a usage error.
int parseArguments(int argc, char** argv, SaveOptions& options) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() { return argv[++i]; };
        auto fail = [&](const char* message) {
            std::fprintf(stderr, "pdffilter save: %s\n%s", message, kSaveUsage);
            return kExitUsage;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kSaveUsage, stdout);
            return kExitSuccess + 100;
        }
        if (arg == "-o" || arg == "--output") {
            if (!hasValue) {
                return fail("-o needs a file name");
            }
            options.output = value();
        } else if (arg == "--compress") {
            if (!hasValue) {
                return fail("--compress needs a kind");
            }
            const std::string_view kind = value();
            bool found = false;
            for (const Compression& c : kCompressions) {
                if (kind == c.name) {
                    options.format = c.format;
                    found = true;
                }
            }
            if (!found) {
                return fail("unknown compression");
            }
        } else if (arg == "--bits") {
            if (!hasValue || !parseNumber(value(), options.bits)) {
                return fail("--bits needs a number");
            }
        } else if (arg == "--ascii85") {
            options.textFlags = kSaveOptionAscii85;
        } else if (arg == "--asciihex") {
            options.textFlags = kSaveOptionAsciiHex;
        } else if (arg == "--kernel-compress") {
            options.kernelCompress = true;
        } else if (arg == "--points") {
            options.points = true;
        } else if (arg == "--dpi") {
            if (!hasValue || !parseNumber(value(), options.dpi) || options.dpi < 1) {
                return fail("--dpi needs a positive number");
            }
        } else if (arg == "--user-password" || arg == "--owner-password") {
            if (!hasValue) {
                return fail("a password option needs a value");
            }
            (arg == "--user-password" ? options.userPassword : options.ownerPassword) = value();
        } else if (arg == "--user-password-file" || arg == "--owner-password-file") {
            std::string& target =
                arg == "--user-password-file" ? options.userPassword : options.ownerPassword;
            if (!hasValue || !passwordFromFile(value(), target)) {
                return fail("cannot read the password file");
            }
        } else if (arg == "--user-password-env" || arg == "--owner-password-env") {
            std::string& target =
                arg == "--user-password-env" ? options.userPassword : options.ownerPassword;
            if (!hasValue || !passwordFromEnvironment(value(), target)) {
                return fail("the password variable is not set");
            }
        } else if (arg == "--key") {
            int32_t bits = 0;
            if (!hasValue || !parseNumber(value(), bits) || (bits != 40 && bits != 128)) {
                return fail("--key takes 40 or 128");
            }
            options.use128 = bits == 128;
        } else if (arg == "--permissions") {
            if (!hasValue || !parseNumber(value(), options.permissions)) {
                return fail("--permissions needs a number");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option");
        } else {
            options.images.push_back(argv[i]);
        }
    }
    if (options.images.empty() || options.output == nullptr) {
        std::fputs(kSaveUsage, stderr);
        return kExitUsage;
    }
    if (options.userPassword.size() > 254 || options.ownerPassword.size() > 254) {
        std::fputs("pdffilter save: a password may have at most 254 bytes\n", stderr);
        return kExitUsage;
    }
    return kExitSuccess;
}

// The depth a format takes for a bitmap when none is asked for.
int32_t defaultBits(int32_t format, int32_t bitmapBits) {
    switch (format) {
    case 147:
    case 148:
    case 149:
    case 188:
        return 1;
    case 150:
    case 151:
    case 152:
        return bitmapBits <= 8 ? 8 : 24;
    default:
        return bitmapBits > 8 ? 24 : bitmapBits;
    }
}

class Bitmap {
  public:
    Bitmap() { std::memset(&bitmap_, 0, sizeof bitmap_); }
    ~Bitmap() { kernelBitmapFree(&bitmap_); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    KernelBitmap* get() { return &bitmap_; }

  private:
    KernelBitmap bitmap_;
};

} // namespace

int runSave(int argc, char** argv) {
    SaveOptions options;
    const int parsed = parseArguments(argc, argv, options);
    if (parsed != kExitSuccess) {
        return parsed == kExitSuccess + 100 ? kExitSuccess : parsed;
    }
    if (options.images.size() > 1) {
        std::fputs("pdffilter save: one image per file for now; adding pages to an existing "
                   "file is not available yet\n",
                   stderr);
        return kExitFailure;
    }
    Bitmap bitmap;
    int32_t result = kernelImageRead(options.images[0], bitmap.get());
    if (result < 1) {
        reportFileError(options.images[0], resultMessage(result));
        return kExitFailure;
    }
    if (options.dpi > 0) {
        bitmap.get()->xResolution = options.dpi;
        bitmap.get()->yResolution = options.dpi;
    }
    FileOptions fileOptions{};
    fileOptions.pageNumber = 1; // a new file, written over any file of that name
    fileOptions.flags = options.textFlags | (options.points ? kSaveOptionPagePoints : 0) |
                        (options.kernelCompress ? kSaveOptionKernelCompress : 0);

    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof(SaveRequest));
    request->fileName = options.output;
    request->bitmap = bitmap.get();
    request->format = options.format;
    request->bitsPerPixel =
        options.bits != 0 ? options.bits : defaultBits(options.format, bitmap.get()->bitsPerPixel);
    // An 8-bit JPEG page is gray: it needs the gray picture of the bitmap.
    const bool jpeg = options.format >= 150 && options.format <= 152;
    request->conversionValueA = jpeg && request->bitsPerPixel == 8 ? kRowConversionGray : 0;
    request->saveOptions = &fileOptions;
    std::memcpy(request->userPassword, options.userPassword.c_str(),
                options.userPassword.size() + 1);
    std::memcpy(request->ownerPassword, options.ownerPassword.c_str(),
                options.ownerPassword.size() + 1);
    request->use128BitKey = options.use128 ? 1 : 0;
    request->permissions = options.permissions;
    kernelFillRowServices(request.get());
    kernelFillSaveServices(request.get());

    result = fltSave(request.get());
    // The request held the passwords in the clear.
    std::memset(request->userPassword, 0, sizeof request->userPassword);
    std::memset(request->ownerPassword, 0, sizeof request->ownerPassword);
    if (result < 1) {
        char message[160];
        std::snprintf(message, sizeof message, "save failed (%d): %s", result,
                      resultMessage(result));
        reportFileError(options.output, message);
        return kExitFailure;
    }
    return kExitSuccess;
}
