// pdffilter: a host that plays the imaging kernel's part for the filter.
#include "cli/commands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: pdffilter COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  identify FILE...     tell what each file is (PDF, PostScript, EPS, own file)\n"
    "  dsc FILE [--all]     the DSC comments as JSON (first 5120 bytes; --all: whole file)\n"
    "  info FILE...         what fltInfo reports: format, pages, pixel size, depth\n"
    "  render FILE -o OUT   render a page as PNG, PNM or TIFF (render --help)\n"
    "  save IMAGE... -o PDF  write images as pages of a PDF, or add them (save --help)\n"
    "  delete PDF --page N  remove a page from a PDF this filter wrote\n"
    "  repair PDF           cut off an update that was interrupted\n"
    "\n"
    "options:\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit fails the write, with a message
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (command == "--version") {
        std::printf("pdffilter %s\n", PDFFILTER_VERSION);
        return kExitSuccess;
    }
    for (const CommandEntry& entry : commandTable()) {
        if (command == entry.name) {
            return entry.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "pdffilter: unknown command '%s'\n%s", argv[1], kUsage);
    return kExitUsage;
}
