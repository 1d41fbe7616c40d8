// SPDX-License-Identifier: AGPL-3.0-or-later
// fltLastMessage (pdffilter/last_message.h): the words of what the calling
// thread's last entry point call caught, or else the interpreter's kept
// message of its last rendering.
#include "filter/caught_failure.h"
#include "render/interpreter_messages.h"
#include <pdffilter/last_message.h>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

// Only reads the thread's record and copies bytes: nothing here can throw,
// and the count of bytes is no result code, so no guardedCall.
FILTER_EXPORT int32_t fltLastMessage(char* buffer, int32_t size) {
    const int32_t caught = lastCaughtFailure(buffer, size);
    return caught != 0 ? caught : lastInterpreterMessage(buffer, size);
}
