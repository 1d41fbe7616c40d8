// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/messages.h"

#include "base/result.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Shared by the whole process. runCommand sets it for options before the command and parseOptions
// for those after it, so the last one given wins.
Verbosity currentVerbosity = Verbosity::Normal;

// The activity picks the wording where one code has different remedies: a missing password is
// given with --user-password or --owner-password when saving, but with --password otherwise.
std::string plainWords(int32_t result, Activity activity) {
    switch (result) {
    case kResultPasswordRequired.code():
        return activity == Activity::Saving
                   ? "the file is encrypted: give its password (--user-password or "
                     "--owner-password)"
                   : "the file is encrypted: give --password";
    case kResultWrongPassword.code():
        return activity == Activity::Saving
                   ? "the password does not open the file for adding pages, or its key size "
                     "differs from --key"
                   : "the password is wrong";
    case kResultNotOurFormat.code():
        return "not a PDF, PostScript or EPS file";
    case kResultNotOwnFile.code():
        return activity == Activity::Deleting
                   ? "pages can only be deleted from PDF files that pdffilter wrote, unchanged "
                     "since"
                   : "pages can only be added to PDF files that pdffilter wrote, unchanged since";
    case kResultDamaged.code():
        return activity == Activity::RenderingPostScript
                   ? "the PostScript interpreter failed on the file"
                   : "the PDF cannot be read (damaged, or encrypted: give --password)";
    case kResultReadFailed.code():
        return "the file cannot be read, or is too short";
    case kResultWriteFailed.code():
        // Worked out at the moment of reporting, since the words depend on the process's current
        // file size limit.
        return writeFailure();
    case kResultCannotCreate.code():
        return "the file cannot be created or opened for writing";
    case kResultCannotOpen.code():
        return "the file cannot be opened";
    case kResultNoFaxLibrary.code():
        return "the fax compression library is missing (try --kernel-compress)";
    case kResultNoCompressLibrary.code():
    case kResultNoCompressEntry.code():
        return "the compression library is missing (try --kernel-compress)";
    case kResultNoInterpreter.code():
    case kResultNoInterpreterPs.code():
        return "Ghostscript cannot be started";
    case kResultInvalidRequest.code():
        // There is no default label, so a compiler that warns about unhandled enumerators points
        // here when an Activity is added. The two that have no words of their own break out to the
        // general sentence.
        switch (activity) {
        case Activity::Saving:
            return "this compression cannot write this depth (see --compress and --bits)";
        case Activity::Deleting:
            return "the page cannot be deleted (a file keeps at least one page)";
        case Activity::Reading:
        case Activity::RenderingPostScript:
            break;
        }
        return "the request cannot be carried out";
    default:
        return resultMessage(result);
    }
}

} // namespace

std::string writeFailure() {
    // A file size limit (ulimit -f) fails a write as a full disk does; the
    // command ignores SIGXFSZ so as to say so.
    struct rlimit limit {};
    // rlim_cur is the soft limit, the one the system enforces. The presence of a limit decides the
    // wording; errno is not consulted.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // rlim_t differs between platforms, and the cast settles which to_string overload is used.
        return "writing the file failed: it may not grow past the file size limit (ulimit -f) "
               "of " +
               std::to_string(static_cast<unsigned long long>(limit.rlim_cur)) + " bytes";
    }
    return "writing the file failed (is the disk full?)";
}

void setVerbosity(Verbosity verbosity) {
    currentVerbosity = verbosity;
}

Verbosity verbosity() {
    return currentVerbosity;
}

// Verbosity is not looked at here, unlike in the two functions below, so -q leaves errors visible.
void reportError(const char* file, const std::string& text) {
    if (file != nullptr) {
        std::fprintf(stderr, "pdffilter: %s: %s\n", file, text.c_str());
    } else {
        std::fprintf(stderr, "pdffilter: %s\n", text.c_str());
    }
}

void reportWarning(const char* file, const std::string& text) {
    if (currentVerbosity == Verbosity::Quiet) {
        return;
    }
    if (file != nullptr) {
        std::fprintf(stderr, "pdffilter: %s: warning: %s\n", file, text.c_str());
    } else {
        std::fprintf(stderr, "pdffilter: warning: %s\n", text.c_str());
    }
}

void reportNote(const std::string& text) {
    if (currentVerbosity != Verbosity::Quiet) {
        std::fprintf(stderr, "pdffilter: %s\n", text.c_str());
    }
}

std::string describeResult(int32_t result, const char* entryPoint, Activity activity) {
    return plainWords(result, activity) + resultSuffix(result, entryPoint);
}

std::string resultSuffix(int32_t result, const char* entryPoint) {
    // entryPoint is read only past this test, so it must be a valid string whenever -v may be in
    // force.
    if (currentVerbosity != Verbosity::Verbose) {
        return {};
    }
    return " (" + std::string(entryPoint) + " gave " + std::to_string(result) + ")";
}

// Opens the path a second time to learn the reason, so the answer describes the file as it is now
// and callers need not preserve errno from their own attempt.
std::string openFailure(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        struct stat facts {};
        // A folder can be opened read-only without an error, so a successful open still has to be
        // told apart by its type. If fstat fails, the path counts as no folder.
        const bool folder = ::fstat(descriptor, &facts) == 0 && S_ISDIR(facts.st_mode);
        ::close(descriptor);
        // The open worked this time and there is no errno to quote, which leaves the general
        // words.
        return folder ? "is a folder, not a file" : "the file cannot be opened";
    }
    // Nothing runs between the failed open and this line, so errno still belongs to it.
    return std::strerror(errno);
}

std::string createFailure(const char* path) {
    if (::access(path, F_OK) == 0) {
        // An existing file is judged by its own write permission; the folder matters only when the
        // file has yet to be created.
        if (::access(path, W_OK) != 0) {
            return std::string("the file cannot be written: ") + std::strerror(errno);
        }
        return "the file cannot be written";
    }
    std::string folder = path;
    const size_t slash = folder.find_last_of('/');
    // "out.png" gives ".", "/out.png" gives "/" and "a/b/out.png" gives "a/b". Without the case
    // for slash 0, the root folder would come out as an empty path.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    // Creating an entry needs both write and search permission on the folder. A folder that does
    // not exist fails here too, and the message then names it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the file cannot be created: " + folder + ": " + std::strerror(errno);
    }
    // Permissions explain nothing at this point, so no reason is added.
    return "the file cannot be created";
}

std::string pageTooLargeMessage(int64_t width, int64_t height) {
    return "page too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace cli
