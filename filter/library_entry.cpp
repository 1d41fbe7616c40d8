// SPDX-License-Identifier: AGPL-3.0-or-later
// The library entry's jobs on ELF: at load, install the hook that releases
// a thread's records when it ends; at unload, remove that hook (threads may
// outlive the library) and release the unloading thread's records and the
// slot index.
#include "filter/thread_exit_hook.h"
#include "filter/thread_state.h"

namespace {

__attribute__((constructor)) void onLibraryLoad() {
    installThreadExitHook();
}

__attribute__((destructor)) void onLibraryUnload() {
    removeThreadExitHook();
    releaseProcess();
}

} // namespace
