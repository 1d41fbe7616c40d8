#include "render/interpreter_messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

int readInput(void*, char* buffer, int length) {
    const ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(std::max(length, 0)));
    return n < 0 ? -1 : static_cast<int>(n);
}

// Writes all of text to a descriptor; the interpreter is told every byte
// went, as its own writer would, also when the stream is closed.
void writeAll(int descriptor, const char* text, int length) {
    while (length > 0) {
        const ssize_t n = write(descriptor, text, static_cast<size_t>(length));
        if (n <= 0) {
            return;
        }
        text += n;
        length -= static_cast<int>(n);
    }
}

void keep(RenderState* state, const char* text, int length) {
    const int32_t room = kInterpreterMessageBytes - 1 - state->messageLength;
    const int32_t taken = std::clamp<int32_t>(length, 0, std::max<int32_t>(room, 0));
    std::memcpy(state->interpreterMessage + state->messageLength, text, static_cast<size_t>(taken));
    state->messageLength += taken;
    state->interpreterMessage[state->messageLength] = '\0';
}

// The interpreter reports a PDF's errors ("**** Error: ...") on its output
// and its own failures on its error output: both are kept.
int keepAndWrite(int descriptor, const char* text, int length) {
    // The caller handle is shared by every instance; the thread tells whose
    // rendering this is (the interpreter calls back on the rendering thread).
    if (RenderState* state = currentRenderState(); state != nullptr && length > 0) {
        keep(state, text, length);
    }
    writeAll(descriptor, text, length);
    return length;
}

int writeOutput(void*, const char* text, int length) {
    return keepAndWrite(STDOUT_FILENO, text, length);
}

int writeErrors(void*, const char* text, int length) {
    return keepAndWrite(STDERR_FILENO, text, length);
}

} // namespace

int32_t connectInterpreterStreams(const RenderState* state, void* instance) {
    if (state->entryPoints.setStdio == nullptr) {
        return 0;
    }
    return state->entryPoints.setStdio(instance, readInput, writeOutput, writeErrors);
}

void clearInterpreterMessage(RenderState* state) {
    state->messageLength = 0;
    state->interpreterMessage[0] = '\0';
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
