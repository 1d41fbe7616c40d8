// The library entry's jobs on ELF: nothing at load; the process's records
// when the library is unloaded.
#include "filter/thread_state.h"

namespace {

__attribute__((destructor)) void onLibraryUnload() {
    releaseProcess();
}

} // namespace
