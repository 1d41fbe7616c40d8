// SPDX-License-Identifier: AGPL-3.0-or-later
// The run path and the folder of a loaded module, as the dynamic loader
// reads them.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class RunPathEntries {
    All,
    // Only the entries that start with $ORIGIN: the places an installed tree
    // keeps beside the module, never a build tree's absolute folders.
    FromOrigin,
};

// The folders of the DT_RUNPATH of the loaded module that holds address, in
// order, with $ORIGIN and ${ORIGIN} replaced by that module's folder; empty
// when the module has no run path or address lies in none. Libraries opened
// with dlopen are found through the run path of the object that calls it,
// which in instrumented builds is the sanitizer's interceptor, so a module
// that looks for its own plugins reads its run path here.
std::vector<std::string> runPathFolders(const void* address,
                                        RunPathEntries entries = RunPathEntries::All);

// The loaded module that holds an address: its folder (its name up to the
// last slash, "." for a name without one) and whether it is the program
// itself, whose name the loader does not keep (it is read from
// /proc/self/exe). An empty folder when address lies in no module or the
// program's name cannot be read.
struct LoadedModule {
    std::string folder;
    bool isProgram = false;
};
LoadedModule moduleHolding(const void* address);

} // namespace platform
