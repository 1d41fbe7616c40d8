// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/interpreter_messages.h"

#include <algorithm>
#include <cstring>

namespace {

// The instance's standard input holds nothing: a page that reads it (as
// "(%stdin) (r) file") meets its end at once, and the host's own input
// (a pipe, a socket, a terminal) is never touched.
int readNothing(void*, char*, int) {
    return 0;
}

void keep(RenderState* state, const char* text, int length) {
    const int32_t room = kInterpreterMessageBytes - 1 - state->messageLength;
    const int32_t taken = std::clamp<int32_t>(length, 0, std::max<int32_t>(room, 0));
    std::memcpy(state->interpreterMessage + state->messageLength, text, static_cast<size_t>(taken));
    state->messageLength += taken;
    state->interpreterMessage[state->messageLength] = '\0';
}

// The interpreter reports a PDF's errors ("**** Error: ...") on its output
// and its own failures on its error output: both are kept, and neither
// reaches the process's own streams. The interpreter is told every byte
// went.
int keepOnly(const char* text, int length) {
    // The caller handle is shared by every instance; the thread tells whose
    // rendering this is (the interpreter calls back on the rendering thread).
    if (RenderState* state = currentRenderState(); state != nullptr && length > 0) {
        if (state->capturedOutput != nullptr) {
            state->capturedOutput->append(text, static_cast<size_t>(length));
        } else {
            keep(state, text, length);
        }
    }
    return length < 0 ? 0 : length;
}

int writeOutput(void*, const char* text, int length) {
    return keepOnly(text, length);
}

int writeErrors(void*, const char* text, int length) {
    return keepOnly(text, length);
}

} // namespace

int32_t connectInterpreterStreams(const RenderState* state, void* instance) {
    if (state->entryPoints.setStdio == nullptr) {
        return -1;
    }
    return state->entryPoints.setStdio(instance, readNothing, writeOutput, writeErrors);
}

void clearInterpreterMessage(RenderState* state) {
    state->messageLength = 0;
    state->interpreterMessage[0] = '\0';
}

const char* unopenedPdfWords(bool encrypted) {
    return encrypted ? "the PDF is encrypted: it opens only with its password\n"
                     : "the PDF cannot be read: it is damaged\n";
}

void explainUnopenedPdf(bool encrypted) {
    RenderState* state = currentRenderState();
    if (state == nullptr) {
        return;
    }
    clearInterpreterMessage(state);
    const char* text = unopenedPdfWords(encrypted);
    keep(state, text, static_cast<int>(std::strlen(text)));
}

int32_t lastInterpreterMessage(char* buffer, int32_t size) {
    if (buffer == nullptr || size < 1) {
        return -1;
    }
    const RenderState* state = currentRenderState();
    const int32_t length = state != nullptr ? std::min(state->messageLength, size - 1) : 0;
    if (length > 0) {
        std::memcpy(buffer, state->interpreterMessage, static_cast<size_t>(length));
    }
    buffer[length] = '\0';
    return length;
}
