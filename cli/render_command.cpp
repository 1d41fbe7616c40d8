// pdffilter render FILE -o OUT [--page N] [--dpi X[xY]] [--bits B]
//                   [--password P] [--timeout S]
// Plays the kernel's part of a load: fltInfo describes the page, a bitmap
// of that size and depth receives it through fltLoad, and the bitmap is
// written as a PNG, PNM or TIFF file. The load runs in a process of its own
// that is ended after the time allowed (render_process.h).
#include "cli/commands.h"
#include "cli/render_process.h"
#include "filter/abi/kernel_file.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/images/image_files.h"
#include "kernel/load_services.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kRenderUsage =
    "usage: pdffilter render FILE -o OUT.png|.ppm|.tif [--page N] [--dpi X[xY]]\n"
    "                        [--bits 1|4|8|16|24|32] [--password P] [--timeout S]\n";
constexpr int32_t kDefaultDpi = 150;
constexpr double kDefaultTimeoutSeconds = 60;

struct RenderArguments {
    const char* input = nullptr;
    const char* output = nullptr;
    int32_t page = 1;
    int32_t xDpi = kDefaultDpi;
    int32_t yDpi = kDefaultDpi;
    int32_t bits = 0; // 0: the filter's choice
    std::string password;
    double timeoutSeconds = kDefaultTimeoutSeconds;
};

bool parseInt(const char* text, int32_t low, int32_t high, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = static_cast<int32_t>(parsed);
    return true;
}

bool parseDpi(const char* text, int32_t* x, int32_t* y) {
    const std::string value = text;
    const size_t cross = value.find('x');
    if (cross == std::string::npos) {
        return parseInt(text, 1, 10000, x) && parseInt(text, 1, 10000, y);
    }
    return parseInt(value.substr(0, cross).c_str(), 1, 10000, x) &&
           parseInt(value.substr(cross + 1).c_str(), 1, 10000, y);
}

bool parseArguments(int argc, char** argv, RenderArguments* out) {
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "-o" || arg == "--output") && hasValue) {
            out->output = argv[++i];
        } else if (arg == "--page" && hasValue) {
            if (!parseInt(argv[++i], 1, INT32_MAX, &out->page)) {
                return false;
            }
        } else if (arg == "--dpi" && hasValue) {
            if (!parseDpi(argv[++i], &out->xDpi, &out->yDpi)) {
                return false;
            }
        } else if (arg == "--bits" && hasValue) {
            const std::string_view bits = argv[++i];
            if (bits != "1" && bits != "4" && bits != "8" && bits != "16" && bits != "24" &&
                bits != "32") {
                return false;
            }
            out->bits = std::atoi(argv[i]);
        } else if (arg == "--password" && hasValue) {
            out->password = argv[++i];
            if (out->password.size() >= sizeof(RenderOptions{}.password)) {
                return false;
            }
        } else if (arg == "--timeout" && hasValue) {
            char* end = nullptr;
            out->timeoutSeconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(out->timeoutSeconds > 0)) {
                return false;
            }
        } else if (!arg.empty() && arg[0] != '-' && out->input == nullptr) {
            out->input = argv[i];
        } else {
            return false;
        }
    }
    return out->input != nullptr && out->output != nullptr;
}

void fail(const char* file, const char* step, int32_t result) {
    char message[200];
    std::snprintf(message, sizeof message, "%s failed (%d): %s", step, result,
                  resultMessage(result));
    reportFileError(file, message);
}

void fillOptions(RenderOptions* options, const RenderArguments& args) {
    options->xResolution = args.xDpi;
    options->yResolution = args.yDpi;
    options->bitsPerPixel = args.bits;
    // No anti-aliasing: the page looks as the interpreter's own raster
    // devices draw it.
    options->textAlphaBits = 1;
    options->graphicsAlphaBits = 1;
    options->renderFlags = kRenderFlagNoCieColor;
    std::memcpy(options->password, args.password.c_str(), args.password.size() + 1);
}

// The whole job: describe, load, write. Gives an exit status.
int renderPage(const RenderArguments& args) {
    const std::string input = diskFileName(args.input);
    FileInfo info{};
    FileOptions fileOptions{};
    fileOptions.pageNumber = args.page;
    {
        KernelFile file =
            KernelFile::open(input.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        if (!file.isOpen()) {
            fail(args.input, "open", kResultCannotOpen.code());
            return kExitFailure;
        }
        FileInfoRequest infoRequest{};
        infoRequest.fileName = input.c_str();
        infoRequest.fileHandle = file.handle();
        infoRequest.fileInfo = &info;
        infoRequest.fileOptions = &fileOptions;
        fillOptions(&infoRequest.options, args);
        const int32_t described = fltInfo(&infoRequest);
        if (described < 1) {
            fail(args.input, "fltInfo", described);
            return kExitFailure;
        }
    }
    KernelBitmap bitmap{};
    const int32_t created =
        kernelBitmapCreate(&bitmap, info.width, info.height, info.bitsPerPixel, 1);
    if (created < 1) {
        fail(args.input, "bitmap", created);
        return kExitFailure;
    }
    bitmap.xResolution = args.xDpi;
    bitmap.yResolution = args.yDpi;
    LoadRequest request{};
    request.fileName = input.c_str();
    request.bitmap = &bitmap;
    request.fileInfo = &info;
    request.fileOptions = &fileOptions;
    kernelFillLoadServices(&request);
    fillOptions(&request.options, args);
    const int32_t loaded = fltLoad(&request);
    int status = kExitSuccess;
    if (loaded < 1) {
        fail(args.input, "fltLoad", loaded);
        status = kExitFailure;
    } else if (const int32_t written = kernelImageWrite(args.output, &bitmap); written < 1) {
        fail(args.output, "writing", written);
        status = kExitFailure;
    }
    kernelBitmapFree(&bitmap);
    return status;
}

} // namespace

int runRender(int argc, char** argv) {
    if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
        std::fputs(kRenderUsage, stdout);
        return kExitSuccess;
    }
    RenderArguments args;
    if (!parseArguments(argc, argv, &args)) {
        std::fputs(kRenderUsage, stderr);
        return kExitUsage;
    }
    if (kernelImageTypeOfName(args.output) == ImageFileUnknown) {
        reportFileError(args.output, "unknown image type (use .png, .ppm, .pbm, .pgm or .tif)");
        return kExitUsage;
    }
    return runRenderProcess([&args] { return renderPage(args); }, args.timeoutSeconds, args.input,
                            args.output);
}
