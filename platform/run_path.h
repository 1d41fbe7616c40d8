// SPDX-License-Identifier: AGPL-3.0-or-later
// The run path of a loaded module, as the dynamic loader reads it.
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

} // namespace platform
