// fltLastMessage (pdffilter/last_message.h): the interpreter's kept
// message of the calling thread's last rendering.
#include "render/interpreter_messages.h"
#include <pdffilter/last_message.h>

#define FILTER_EXPORT extern "C" __attribute__((visibility("default")))

// Only reads the thread's record and copies bytes: nothing here can throw,
// and the count of bytes is no result code, so no guardedCall.
FILTER_EXPORT int32_t fltLastMessage(char* buffer, int32_t size) {
    return lastInterpreterMessage(buffer, size);
}
