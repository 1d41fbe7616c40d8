// SPDX-License-Identifier: AGPL-3.0-or-later
#include "fuzz/support/resident_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace fuzzsupport {

namespace {

// Finds the program's own folder through /proc/self/exe and loads two companion libraries from
// there, once per process, ignoring a failed load.
std::string programFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    // readlink writes no terminating zero, so the length comes from n.
    const std::string full(path, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    // For "/prog" this gives an empty string, and the caller's added "/" still makes a correct
    // path.
    return slash == std::string::npos ? std::string(".") : full.substr(0, slash);
}

} // namespace

void keepCompanionsLoaded() {
    static const bool loaded = [] {
        const std::string folder = programFolder();
        for (const char* name : {"libqffax14n.so", "libqfcmp14n.so"}) {
            (void)dlopen((folder + "/" + name).c_str(), RTLD_NOW | RTLD_NODELETE);
        }
        return true;
    }();
    (void)loaded;
}

} // namespace fuzzsupport
