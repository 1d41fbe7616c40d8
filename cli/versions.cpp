// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/versions.h"

#include <dlfcn.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace cli {

namespace {

// The interpreter library the filter binds, under the same name.
constexpr const char* kGhostscriptLibrary = "libgs.so.10";

// Ghostscript's gsapi_revision record.
struct GhostscriptRevision {
    // The library fills this record by position, so the order and types of the fields must stay as
    // they are. Both strings belong to the library.
    const char* product;
    const char* copyright;
    long revision;
    long revisionDate;
};
using RevisionFunction = int (*)(GhostscriptRevision*, int);

// Loading at run time lets the command start and report "not found" where the library is missing.
// A library that loads but does not give its revision yields "unknown".
std::string ghostscriptVersion() {
    void* library = dlopen(kGhostscriptLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return "not found";
    }
    std::string version = "unknown";
    auto revision = reinterpret_cast<RevisionFunction>(dlsym(library, "gsapi_revision"));
    GhostscriptRevision facts{};
    // The size passed lets the library refuse a record that does not match its own; it then
    // returns a value other than 0.
    if (revision != nullptr && revision(&facts, sizeof facts) == 0) {
        // 10005 is 10.05.0 (major, two digits of minor, one of patch).
        char text[32];
        // For example, 10051 splits into 10, 05 and 1, printed as 10.05.1.
        std::snprintf(text, sizeof text, "%ld.%02ld.%ld", facts.revision / 1000,
                      facts.revision / 10 % 100, facts.revision % 10);
        version = text;
    }
    // version owns its characters, so it outlives the library; the pointers in facts may not.
    dlclose(library);
    return version;
}

std::string tiffVersion() {
    // "LIBTIFF, Version 4.5.0\nCopyright ...": the number after "Version ".
    const std::string_view text = TIFFGetVersion();
    const size_t at = text.find("Version ");
    if (at == std::string_view::npos) {
        return "unknown";
    }
    const std::string_view rest = text.substr(at + 8);
    // When neither character follows, find_first_of gives npos and substr keeps the whole rest.
    return std::string(rest.substr(0, rest.find_first_of("\n ")));
}

// Two steps are needed because # does not expand its argument: used directly, it would give the
// name LIBJPEG_TURBO_VERSION instead of its value.
#define PDFFILTER_TEXT(x) PDFFILTER_TEXT_OF(x)
#define PDFFILTER_TEXT_OF(x) #x

std::string jpegVersion() {
#ifdef LIBJPEG_TURBO_VERSION
    return std::string("libjpeg-turbo ") + PDFFILTER_TEXT(LIBJPEG_TURBO_VERSION) + " (API " +
           std::to_string(JPEG_LIB_VERSION) + ")";
#else
    return "API " + std::to_string(JPEG_LIB_VERSION);
#endif
}

} // namespace

std::string libraryVersions() {
    return "Ghostscript " + ghostscriptVersion() + "\nPoppler " + PDFFILTER_POPPLER_VERSION +
           "\nlibtiff " + tiffVersion() + "\nlibjpeg " + jpegVersion() + "\n";
}

} // namespace cli
