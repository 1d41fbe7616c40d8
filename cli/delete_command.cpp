// pdffilter delete FILE --page N: fltDeletePage on a PDF this filter wrote.
// A page number outside the file's pages deletes the last page; the only
// page of a file is never deleted.
#include "cli/commands.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kDeleteUsage = "usage: pdffilter delete FILE --page N\n"
                                     "  N outside the file's pages deletes the last page\n";

bool parsePage(const char* text, int32_t& page) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    page = static_cast<int32_t>(v);
    return true;
}

} // namespace

int runDelete(int argc, char** argv) {
    const char* file = nullptr;
    bool havePage = false;
    int32_t page = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kDeleteUsage, stdout);
            return kExitSuccess;
        }
        if (arg == "--page") {
            if (i + 1 >= argc || !parsePage(argv[++i], page)) {
                std::fprintf(stderr, "pdffilter delete: --page needs a number\n%s", kDeleteUsage);
                return kExitUsage;
            }
            havePage = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "pdffilter delete: unknown option\n%s", kDeleteUsage);
            return kExitUsage;
        } else if (file == nullptr) {
            file = argv[i];
        } else {
            std::fprintf(stderr, "pdffilter delete: one file at a time\n%s", kDeleteUsage);
            return kExitUsage;
        }
    }
    if (file == nullptr || !havePage) {
        std::fputs(kDeleteUsage, stderr);
        return kExitUsage;
    }
    DeleteRequest request{file, page};
    const int32_t result = fltDeletePage(&request);
    if (result < 1) {
        char message[160];
        std::snprintf(message, sizeof message, "delete failed (%d): %s", result,
                      resultMessage(result));
        reportFileError(file, message);
        return kExitFailure;
    }
    return kExitSuccess;
}
