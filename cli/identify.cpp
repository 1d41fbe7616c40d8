// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter identify FILE...: what each file is, as the filter sees it.
// fltInfo gives the format; the DSC scan tells PostScript with a DSC
// header from other PostScript; the command's own reading of the first
// bytes tells whether this filter wrote a PDF and whether it is encrypted.
#include "base/kernel_file.h"
#include "base/result.h"
#include "cli/commands.h"
#include "cli/file_facts.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "dsc/dsc_scan.h"
#include "host/document.h"
#include <pdffilter/records.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kIdentifyUsage =
    "usage: pdffilter identify [options] FILE...\n"
    "  Tells what each file is: PDF (and whether pdffilter wrote it, whether it is\n"
    "  encrypted), PostScript with or without DSC comments, or EPS.\n"
    "\n"
    "  -q, --quiet      no warnings\n"
    "  -v, --verbose    name the filter's result codes in messages\n"
    "  -h, --help       show this text\n"
    "\n"
    "Exit status: 0 when every file was identified, 1 when one was not, 2 usage error.\n";

// True when the PostScript file's first line is a DSC header.
bool hasDscHeader(const char* name) {
    const std::string onDisk = diskFileName(name);
    KernelFile file = KernelFile::open(onDisk.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return false;
    }
    DscDocument* document = nullptr;
    if (!dscScanFile(file.handle(), &document).ok()) {
        return false;
    }
    const bool dsc = document->isDsc != 0;
    dscDestroy(document);
    return dsc;
}

std::string pdfDetails(const char* name) {
    std::string details;
    if (cli::hasEncryptEntry(name)) {
        details += ", encrypted";
    }
    if (cli::isOwnFileOnDisk(name)) {
        details += ", written by pdffilter";
    }
    return details;
}

// Prints the file's line; gives false when the file is not one the filter
// reads.
bool identifyOne(const char* name) {
    host::LoadOptions points;
    points.xResolution = 72;
    points.yResolution = 72;
    FileInfo info{};
    const int32_t result = host::Document::open(name).describeInto(1, points, info);
    if (result == kResultCannotOpen) {
        cli::reportError(name, cli::openFailure(name));
        return false;
    }
    if (result < 1) {
        // The PDF path fails when the document cannot be opened: it is a
        // PDF all the same.
        if ((result == kResultDamaged || result == kResultWrongPassword) &&
            cli::hasPdfSignature(name)) {
            const std::string details = pdfDetails(name);
            std::printf("%s: PDF%s%s\n", name, details.c_str(),
                        details.find("encrypted") == std::string::npos
                            ? ", damaged (it cannot be read)"
                            : "");
            return true;
        }
        cli::reportError(name, cli::describeResult(result, "fltInfo", cli::Activity::Reading));
        return false;
    }
    switch (info.format) {
    case kFormatPdf:
        std::printf("%s: PDF%s\n", name, pdfDetails(name).c_str());
        break;
    case kFormatPostScript:
        std::printf("%s: %s\n", name, hasDscHeader(name) ? "PostScript (DSC)" : "PostScript");
        break;
    case kFormatEps:
        std::printf("%s: EPS\n", name);
        break;
    default:
        std::printf("%s: format %d\n", name, info.format);
        break;
    }
    return true;
}

} // namespace

int runIdentify(int argc, char** argv) {
    std::vector<const char*> files;
    const cli::CommandSyntax syntax{"identify", kIdentifyUsage, {}};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax, [](int, const char*) { return std::string("unknown option"); }, files);
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (files.empty()) {
        return cli::reportUsageError("identify", "no file given");
    }
    int status = kExitSuccess;
    for (const char* name : files) {
        if (!identifyOne(name)) {
            status = kExitFailure;
        }
    }
    return status;
}
