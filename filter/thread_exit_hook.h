// SPDX-License-Identifier: AGPL-3.0-or-later
// A thread-exit hook that releases a registered thread's records when the
// thread ends (POSIX threads have no thread-detach notification of the
// library entry). The library entry installs it at load and removes it at
// unload, so no thread that ends afterwards calls into unloaded code. Hosts
// that link the filter's code directly may install it themselves.
#pragma once

struct SlotRecord;

void installThreadExitHook();
void removeThreadExitHook();

// Marks the calling thread as owning record (null: owning nothing), so that
// its end releases the record. Does nothing while the hook is not installed.
void armThreadExitHook(SlotRecord* record);
