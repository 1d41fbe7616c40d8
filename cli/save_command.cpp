// pdffilter save IMAGE... -o OUT.pdf [options]: the kernel's part of a
// save. The image is read into a kernel bitmap and handed to fltSave with
// the row services and the save options the options ask for.
#include "cli/commands.h"
#include "filter/abi/kernel_services.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/images/image_files.h"
#include "kernel/row_services.h"
#include "kernel/save_services.h"

#include <unistd.h>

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
    "         [--key 40|128] [--permissions N] [--kernel-compress]\n"
    "         [--append | --insert N | --replace N]\n"
    "  Several images: the first starts the file and the others are appended in\n"
    "  order; with --append all are appended, with --insert N they become pages\n"
    "  N, N+1, ..., with --replace N they replace pages N, N+1, ...\n";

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
    bool keyGiven = false;
    int32_t permissions = 0;
    // Where the pages go in an existing file.
    enum class Placement { NewFile, Append, Insert, Replace } placement = Placement::NewFile;
    int32_t placementPage = 0;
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
            options.keyGiven = true;
        } else if (arg == "--permissions") {
            if (!hasValue || !parseNumber(value(), options.permissions)) {
                return fail("--permissions needs a number");
            }
        } else if (arg == "--append") {
            options.placement = SaveOptions::Placement::Append;
        } else if (arg == "--insert" || arg == "--replace") {
            if (!hasValue || !parseNumber(value(), options.placementPage) ||
                options.placementPage < 1) {
                return fail("--insert and --replace need a page number from 1");
            }
            options.placement = arg == "--insert" ? SaveOptions::Placement::Insert
                                                  : SaveOptions::Placement::Replace;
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

// Where image number index (from 0) of the batch goes: the save options'
// page number and flags.
void placePage(const SaveOptions& options, size_t index, FileOptions& fileOptions) {
    const auto offset = static_cast<int32_t>(index);
    switch (options.placement) {
    case SaveOptions::Placement::NewFile:
        // The first image starts a new file, written over any file of that
        // name; the others are appended.
        fileOptions.pageNumber = index == 0 ? 1 : kPageAppend;
        break;
    case SaveOptions::Placement::Append:
        fileOptions.pageNumber = kPageAppend;
        break;
    case SaveOptions::Placement::Insert:
        fileOptions.pageNumber = options.placementPage + offset;
        fileOptions.flags |= kSaveOptionInsert;
        break;
    case SaveOptions::Placement::Replace:
        fileOptions.pageNumber = options.placementPage + offset;
        fileOptions.flags |= kSaveOptionReplace;
        break;
    }
}

// One image through fltSave; gives its result (reported on failure).
int32_t savePage(const SaveOptions& options, const char* image, size_t index) {
    Bitmap bitmap;
    int32_t result = kernelImageRead(image, bitmap.get());
    if (result < 1) {
        reportFileError(image, resultMessage(result));
        return result;
    }
    if (options.dpi > 0) {
        bitmap.get()->xResolution = options.dpi;
        bitmap.get()->yResolution = options.dpi;
    }
    FileOptions fileOptions{};
    fileOptions.flags = options.textFlags | (options.points ? kSaveOptionPagePoints : 0) |
                        (options.kernelCompress ? kSaveOptionKernelCompress : 0);
    placePage(options, index, fileOptions);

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
    // Into an existing file the key size names the revision the file must
    // have (0: any); its own key is used.
    const bool newFile = options.placement == SaveOptions::Placement::NewFile && index == 0;
    if (newFile) {
        request->use128BitKey = options.use128 ? 1 : 0;
    } else if (options.keyGiven) {
        request->use128BitKey = options.use128 ? 3 : 2;
    }
    request->permissions = options.permissions;
    kernelFillRowServices(request.get());
    kernelFillSaveServices(request.get());

    result = fltSave(request.get());
    // The request held the passwords in the clear.
    std::memset(request->userPassword, 0, sizeof request->userPassword);
    std::memset(request->ownerPassword, 0, sizeof request->ownerPassword);
    if (result < 1) {
        char message[200];
        std::snprintf(message, sizeof message, "saving %s failed (%d): %s", image, result,
                      resultMessage(result));
        reportFileError(options.output, message);
    }
    return result;
}

// Batches this long show a progress line when stderr is a terminal.
constexpr size_t kProgressBatch = 10;

} // namespace

int runSave(int argc, char** argv) {
    SaveOptions options;
    const int parsed = parseArguments(argc, argv, options);
    if (parsed != kExitSuccess) {
        return parsed == kExitSuccess + 100 ? kExitSuccess : parsed;
    }
    // Insert and replace name pages of an existing file; on a missing one
    // the filter would quietly start a new one-page file instead.
    if ((options.placement == SaveOptions::Placement::Insert ||
         options.placement == SaveOptions::Placement::Replace) &&
        access(options.output, F_OK) != 0 && errno == ENOENT) {
        reportFileError(options.output, "does not exist; --insert and --replace need its pages");
        return kExitFailure;
    }
    const size_t total = options.images.size();
    const bool progress = total >= kProgressBatch && isatty(STDERR_FILENO) == 1;
    for (size_t i = 0; i < total; ++i) {
        if (progress) {
            std::fprintf(stderr, "\rpdffilter save: page %zu of %zu", i + 1, total);
            std::fflush(stderr);
        }
        if (savePage(options, options.images[i], i) < 1) {
            if (progress) {
                std::fputc('\n', stderr);
            }
            return kExitFailure;
        }
    }
    if (progress) {
        std::fputc('\n', stderr);
    }
    return kExitSuccess;
}
