#include "filter/thread_state.h"

// No per-thread records exist yet.
void releaseThread() {}
void releaseProcess() {}
