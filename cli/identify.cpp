// pdffilter identify FILE...: the kind that format recognition gives.
#include "cli/commands.h"
#include "filter/abi/kernel_file.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "filter/recognition.h"

#include <cstdio>
#include <cstring>

namespace {

const char* kindName(FileKind kind) {
    switch (kind) {
    case KindPdf:
        return "PDF";
    case KindPostScriptDsc:
        return "PostScript (DSC)";
    case KindPostScriptOther:
        return "PostScript";
    case KindEps:
        return "EPS";
    }
    return "unknown";
}

// Gives the recognition result and prints the file's line.
int32_t identifyOne(const char* name) {
    KernelFile file = KernelFile::open(name, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        reportFileError(name, resultMessage(kResultCannotOpen));
        return kResultCannotOpen;
    }
    int32_t result = checkRasterProcedures(file.handle());
    FileKind kind{};
    if (result >= 1) {
        result =
            kernelFileSeek(file.handle(), 0, kKernelSeekStart) == 0 ? kResultOk : kResultReadFailed;
    }
    if (result >= 1) {
        FileInfo info{};
        result = recognizeFormat(file.handle(), &info, &kind);
    }
    if (result < 1) {
        char message[160];
        std::snprintf(message, sizeof message, "refused (%d): %s", result, resultMessage(result));
        reportFileError(name, message);
        return result;
    }
    bool own = false;
    if (kind == KindPdf && kernelFileSeek(file.handle(), 0, kKernelSeekStart) == 0) {
        own = isOwnFile(file.handle());
    }
    std::printf("%s: %s%s\n", name, kindName(kind), own ? ", written by this filter" : "");
    return kResultOk;
}

} // namespace

int runIdentify(int argc, char** argv) {
    if (argc < 1) {
        std::fputs("usage: pdffilter identify FILE...\n", stderr);
        return kExitUsage;
    }
    int status = kExitSuccess;
    for (int i = 0; i < argc; ++i) {
        if (identifyOne(argv[i]) < 1) {
            status = kExitFailure;
        }
    }
    return status;
}
