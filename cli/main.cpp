// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter: a host that plays the imaging kernel's part for the filter.
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/versions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Goes to stdout when help is asked for and to stderr when no command is given.
constexpr const char* kUsage =
    "usage: pdffilter [-q|-v] COMMAND [options] [FILE...]\n"
    "\n"
    "commands:\n"
    "  identify FILE...          tell what each file is (PDF, PostScript, EPS, own file)\n"
    "  info FILE...              format, pages, page size in pixels and points, depth\n"
    "  dsc FILE                  the DSC comments of a PostScript or EPS file as JSON\n"
    "  render FILE -o OUT        render pages as PNG, PNM, TIFF or JPEG\n"
    "  save IMAGE... -o PDF      write images as pages of a PDF, or add them to one\n"
    "  delete PDF --page LIST    remove pages from a PDF that pdffilter wrote\n"
    "  repair PDF                cut off an update that was interrupted\n"
    "\n"
    "  pdffilter COMMAND --help shows the options of a command. Options may\n"
    "  stand anywhere after the command, -- ends them; numbers are decimal.\n"
    "\n"
    "options:\n"
    "  -q, --quiet               no warnings, notes or progress\n"
    "  -v, --verbose             name the filter's result codes in messages\n"
    "  -h, --help                show this text\n"
    "  --version                 show the version and the libraries in use\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

constexpr const char* kLicence =
    "Licence: AGPL-3.0-or-later, the GNU Affero General Public License, version 3 or\n"
    "any later version <https://www.gnu.org/licenses/agpl-3.0.html>.\n"
    "This is free software: you may change and share it. There is NO WARRANTY, to the\n"
    "extent permitted by law.\n";

// What a command wrote on standard output must have gone: a full disk, a
// closed pipe or /dev/full fails the command, with a message.
int finishStandardOutput(int status) {
    // Cleared so that an errno left by something unrelated is not reported. It stays 0 when the
    // stream's error flag was set by an earlier write and the flush itself succeeds; the message
    // then says "write error".
    errno = 0;
    // The flush pushes out what is still buffered, while ferror remembers writes that failed
    // earlier, such as those of printJson, which ignores the result of fwrite.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    // Saved first, because fprintf may change errno.
    const int reason = errno;
    std::fprintf(stderr, "pdffilter: cannot write standard output: %s\n",
                 reason != 0 ? std::strerror(reason) : "write error");
    // A command that already failed keeps its own status; success alone turns into failure.
    return status == kExitSuccess ? kExitFailure : status;
}

// Gives the status back instead of exiting, so that main can still check standard output after the
// command.
int runCommand(int argc, char** argv) {
    // The default action of this signal ends the process before any message could be printed.
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit fails the write, with a message
    int first = 1;
    // -q and -v may also stand before the command.
    for (; first < argc; ++first) {
        const std::string_view arg = argv[first];
        if (arg == "-q" || arg == "--quiet") {
            cli::setVerbosity(cli::Verbosity::Quiet);
        } else if (arg == "-v" || arg == "--verbose") {
            cli::setVerbosity(cli::Verbosity::Verbose);
        } else {
            // The first other argument is taken as the command, so an unknown option such as -x
            // ends as an unknown command.
            break;
        }
    }
    // Also reached by "pdffilter -q", where the loop used up the arguments.
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string_view command = argv[first];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitSuccess;
    }
    if (command == "--version") {
        std::printf("pdffilter %s\n%s\n%s", PDFFILTER_VERSION, cli::libraryVersions().c_str(),
                    kLicence);
        return kExitSuccess;
    }
    for (const CommandEntry& entry : commandTable()) {
        if (command == entry.name) {
            // The command gets just what follows its name: for "pdffilter -q info a.pdf", argc is
            // 4 and first is 2, so it receives one argument, a.pdf.
            return entry.run(argc - first - 1, argv + first + 1);
        }
    }
    std::fprintf(stderr, "pdffilter: unknown command '%s' (pdffilter --help lists them)\n",
                 argv[first]);
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    return finishStandardOutput(runCommand(argc, argv));
}
