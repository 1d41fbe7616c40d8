// pdffilter info FILE... [--dpi X[xY]] [--bits N] [--page N] [--password P]
// [--json]: what fltInfo tells the kernel about each file. The file is
// opened through the kernel and described by a FileInfoRequest built as
// the kernel builds it.
#include "cli/commands.h"
#include "filter/abi/kernel_file.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kInfoUsage =
    "usage: pdffilter info FILE... [--dpi X[xY]] [--bits N] [--page N] [--password P] [--json]\n"
    "  --dpi X[xY]    resolution in dots per inch (default 300)\n"
    "  --bits N       requested bits per pixel (default 0: the filter chooses)\n"
    "  --page N       page to describe (default 1)\n"
    "  --password P   PDF password (at most 63 bytes)\n"
    "  --json         print the FileInfo fields by name, as a JSON array\n";

struct InfoSettings {
    int32_t xResolution = 300;
    int32_t yResolution = 300;
    int32_t bitsPerPixel = 0;
    int32_t page = 1;
    std::string password;
    bool json = false;
    std::vector<const char*> files;
};

bool parseNumber(std::string_view text, int32_t* value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && at == end;
}

bool parseResolution(std::string_view text, InfoSettings* settings) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return parseNumber(text, &settings->xResolution) &&
               parseNumber(text, &settings->yResolution) && settings->xResolution > 0;
    }
    return parseNumber(text.substr(0, x), &settings->xResolution) &&
           parseNumber(text.substr(x + 1), &settings->yResolution) && settings->xResolution > 0 &&
           settings->yResolution > 0;
}

bool parseArguments(int argc, char** argv, InfoSettings* settings) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--json") {
            settings->json = true;
        } else if (arg == "--dpi" && hasValue) {
            if (!parseResolution(argv[++i], settings)) {
                return false;
            }
        } else if (arg == "--bits" && hasValue) {
            if (!parseNumber(argv[++i], &settings->bitsPerPixel)) {
                return false;
            }
        } else if (arg == "--page" && hasValue) {
            if (!parseNumber(argv[++i], &settings->page)) {
                return false;
            }
        } else if (arg == "--password" && hasValue) {
            settings->password = argv[++i];
            if (settings->password.size() >= sizeof(RenderOptions::password)) {
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return false;
        } else {
            settings->files.push_back(argv[i]);
        }
    }
    return !settings->files.empty();
}

const char* formatName(int32_t format) {
    switch (format) {
    case kFormatPdf:
        return "PDF";
    case kFormatPostScript:
        return "PostScript";
    case kFormatEps:
        return "EPS";
    default:
        return "unknown";
    }
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Runs fltInfo on one file; gives its result and fills info.
int32_t describeFile(const char* givenName, const InfoSettings& settings, FileInfo* info) {
    const std::string onDisk = diskFileName(givenName);
    const char* name = onDisk.c_str();
    KernelFile file = KernelFile::open(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotOpen;
    }
    FileOptions options{};
    options.pageNumber = settings.page;
    FileInfoRequest request{};
    request.fileName = name;
    request.fileHandle = file.handle();
    request.fileInfo = info;
    request.fileOptions = &options;
    request.options.xResolution = settings.xResolution;
    request.options.yResolution = settings.yResolution;
    request.options.bitsPerPixel = settings.bitsPerPixel;
    std::memcpy(request.options.password, settings.password.c_str(), settings.password.size() + 1);
    return fltInfo(&request);
}

void printText(const char* name, int32_t result, const FileInfo& info) {
    if (result < 1) {
        char message[200];
        std::snprintf(message, sizeof message, "refused (%d): %s", result, resultMessage(result));
        reportFileError(name, message);
        return;
    }
    std::printf("%s: %s, %d page%s, page %d: %d x %d pixels at %d x %d dpi, %d bits per pixel, "
                "image size %d bytes\n",
                name, formatName(info.format), info.totalPages, info.totalPages == 1 ? "" : "s",
                info.pageNumber, info.width, info.height, info.xResolution, info.yResolution,
                info.bitsPerPixel, info.imageSize);
}

std::string jsonObject(const char* name, int32_t result, const FileInfo& info) {
    char fields[512];
    if (result < 1) {
        std::snprintf(fields, sizeof fields, ", \"result\": %d, \"message\": %s}", result,
                      jsonString(resultMessage(result)).c_str());
    } else {
        std::snprintf(
            fields, sizeof fields,
            ", \"result\": %d, \"format\": %d, \"width\": %d, \"height\": %d, \"bitsPerPixel\": "
            "%d, "
            "\"imageSize\": %d, \"pageNumber\": %d, \"totalPages\": %d, \"xResolution\": %d, "
            "\"yResolution\": %d}",
            result, info.format, info.width, info.height, info.bitsPerPixel, info.imageSize,
            info.pageNumber, info.totalPages, info.xResolution, info.yResolution);
    }
    return "{\"file\": " + jsonString(name) + fields;
}

} // namespace

int runInfo(int argc, char** argv) {
    InfoSettings settings;
    if (!parseArguments(argc, argv, &settings)) {
        std::fputs(kInfoUsage, stderr);
        return kExitUsage;
    }
    int status = kExitSuccess;
    std::string json = "[";
    for (size_t i = 0; i < settings.files.size(); ++i) {
        const char* name = settings.files[i];
        FileInfo info{};
        const int32_t result = describeFile(name, settings, &info);
        if (result < 1) {
            status = kExitFailure;
        }
        if (settings.json) {
            json += (i == 0 ? "\n  " : ",\n  ") + jsonObject(name, result, info);
        } else {
            printText(name, result, info);
        }
    }
    if (settings.json) {
        std::printf("%s\n]\n", json.c_str());
    }
    return status;
}
