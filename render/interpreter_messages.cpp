#include "render/interpreter_messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int readInput(void*, char* buffer, int length) {
    const ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(std::max(length, 0)));
    return n < 0 ? -1 : static_cast<int>(n);
}

// Writes text to one of the process's streams, through the same buffers as
// the program's own output, and flushes it, as the interpreter's own writer
// does; the interpreter is told every byte went, also when the stream fails.
void writeTo(std::FILE* stream, const char* text, int length) {
    if (length > 0) {
        (void)std::fwrite(text, 1, static_cast<size_t>(length), stream);
        (void)std::fflush(stream);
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
int keepAndWrite(std::FILE* stream, const char* text, int length) {
    // The caller handle is shared by every instance; the thread tells whose
    // rendering this is (the interpreter calls back on the rendering thread).
    if (RenderState* state = currentRenderState(); state != nullptr && length > 0) {
        keep(state, text, length);
    }
    writeTo(stream, text, length);
    return length;
}

int writeOutput(void*, const char* text, int length) {
    return keepAndWrite(stdout, text, length);
}

int writeErrors(void*, const char* text, int length) {
    return keepAndWrite(stderr, text, length);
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
