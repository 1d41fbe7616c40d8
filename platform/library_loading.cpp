// SPDX-License-Identifier: AGPL-3.0-or-later
// LoadLibraryA and its search order on top of dlopen.
#include "platform/win_api.h"

#include "platform/run_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::mutex gFolderLock;
std::string gDllFolder;
std::string gExecutableFolder; // empty: the real one

// The Linux library each Windows name stands for.
struct NameMapping {
    const char* windowsName;
    const char* linuxName;
};
// The kernel stand-in and the platform library are opened by their SONAMEs
// (the bare names are development links); the companions are plugins
// without a version. PDFFILTER_SOVERSION comes from cmake/install.cmake.
constexpr NameMapping kNameMappings[] = {
    {"pdfdll32.dll", "libgs.so.10"},
    {"qffax14n.dll", "libqffax14n.so"},
    {"qfcmp14n.dll", "libqfcmp14n.so"},
    {"qvkrn14n.dll", "libqvkrn14n.so." PDFFILTER_SOVERSION},
    {"shell32.dll", "libpdffilter-winapi.so." PDFFILTER_SOVERSION},
};

std::string lowered(const char* text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

const char* linuxNameFor(const char* name) {
    const std::string key = lowered(name);
    for (const NameMapping& m : kNameMappings) {
        if (key == m.windowsName) {
            return m.linuxName;
        }
    }
    return nullptr;
}

std::string realExecutableFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    std::string full(path, static_cast<size_t>(n));
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string{} : full.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void* openIn(const std::string& folder, const char* name, const char* linuxName) {
    if (folder.empty()) {
        return nullptr;
    }
    for (const char* candidate : {name, linuxName}) {
        if (candidate == nullptr) {
            continue;
        }
        const std::string path = folder + "/" + candidate;
        if (isFile(path)) {
            if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                return handle;
            }
        }
    }
    return nullptr;
}

} // namespace

extern "C" HMODULE LoadLibraryA(const char* name) {
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    const char* linuxName = linuxNameFor(name);
    // A name with a folder in it is loaded from there only.
    if (std::string(name).find('/') != std::string::npos) {
        return dlopen(name, RTLD_NOW | RTLD_LOCAL);
    }
    std::string dllFolder;
    std::string exeFolder;
    {
        std::lock_guard<std::mutex> lock(gFolderLock);
        dllFolder = gDllFolder;
        exeFolder = gExecutableFolder;
    }
    if (exeFolder.empty()) {
        exeFolder = realExecutableFolder();
    }
    if (void* handle = openIn(dllFolder, name, linuxName)) {
        return handle;
    }
    if (void* handle = openIn(exeFolder, name, linuxName)) {
        return handle;
    }
    if (linuxName == nullptr) {
        return nullptr;
    }
    // The system's libraries: only names that stand for a Linux library, so
    // a Windows name is never looked up as a file name of the system. First
    // this library's run path, then what the loader finds itself.
    static const int anchor = 0;
    static const std::vector<std::string> runPath = platform::runPathFolders(&anchor);
    for (const std::string& folder : runPath) {
        if (void* handle = openIn(folder, nullptr, linuxName)) {
            return handle;
        }
    }
    return dlopen(linuxName, RTLD_NOW | RTLD_LOCAL);
}

extern "C" FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

extern "C" BOOL FreeLibrary(HMODULE module) {
    return module != nullptr && dlclose(module) == 0;
}

extern "C" BOOL SetDllDirectoryA(const char* folder) {
    std::lock_guard<std::mutex> lock(gFolderLock);
    gDllFolder = folder != nullptr ? folder : "";
    return 1;
}

extern "C" void platformSetExecutableFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(gFolderLock);
    gExecutableFolder = folder != nullptr ? folder : "";
}
