// Per-thread records of the filter, reached through a kernel thread slot.
#pragma once

// Run from the library entry: a thread's records when it ends, the slot
// index when the library is unloaded.
void releaseThread();
void releaseProcess();
