// SPDX-License-Identifier: AGPL-3.0-or-later
#include "platform/run_path.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// The folder of the module the loader mapped, and whether it is the program.
LoadedModule moduleOf(const link_map& map) {
    std::string path;
    bool isProgram = false;
    if (map.l_name != nullptr && map.l_name[0] != '\0') {
        path = map.l_name;
    } else {
        char program[PATH_MAX + 1] = {};
        // readlink writes no closing zero, so the returned length decides where the path ends.
        const ssize_t length = readlink("/proc/self/exe", program, PATH_MAX);
        if (length <= 0) {
            return {};
        }
        path.assign(program, static_cast<size_t>(length));
        isProgram = true;
    }
    const size_t slash = path.rfind('/');
    return {slash == std::string::npos ? std::string(".") : path.substr(0, slash), isProgram};
}

} // namespace

std::vector<std::string> runPathFolders(const void* address, RunPathEntries entries) {
    Dl_info info{};
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP makes dladdr1 store the module's link_map in map, which leads to its dynamic
    // section.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr || map->l_ld == nullptr) {
        return {};
    }
    ElfW(Addr) strings = 0;
    const ElfW(Dyn)* runPath = nullptr;
    // DT_NULL is the only end mark of this table. DT_RUNPATH holds just an offset into the string
    // table and the two entries may come in either order, so both are collected before use.
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) {
            strings = entry->d_un.d_ptr;
        } else if (entry->d_tag == DT_RUNPATH) {
            runPath = entry;
        }
    }
    if (runPath == nullptr || strings == 0) {
        return {};
    }
    // The loader relocates the dynamic section in place where it is
    // writable; where it is not, the address is still relative.
    if (strings < map->l_addr) {
        // An address that is already relocated lies at or above l_addr and is left alone; adding
        // the base twice would point outside the module.
        strings += map->l_addr;
    }
    const std::string origin = moduleOf(*map).folder;
    std::vector<std::string> folders;
    const std::string list = reinterpret_cast<const char*>(strings + runPath->d_un.d_val);
    size_t start = 0;
    // Treats the end of the list as one more colon: for "a:b" start goes 0, 2, 4, and 4 is past
    // the size of 3.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, end - start);
        start = end + 1;
        // Tested before the replacement below, after which such an entry looks like any other
        // folder.
        if (entries == RunPathEntries::FromOrigin && folder.rfind("$ORIGIN", 0) != 0 &&
            folder.rfind("${ORIGIN}", 0) != 0) {
            continue;
        }
        for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
            // The search resumes behind the inserted text, so an origin that itself contains the
            // token cannot keep this loop going forever.
            for (size_t at = folder.find(token); at != std::string::npos;
                 at = folder.find(token, at + origin.size())) {
                folder.replace(at, std::strlen(token), origin);
            }
        }
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

LoadedModule moduleHolding(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return {};
    }
    return moduleOf(*map);
}

} // namespace platform
