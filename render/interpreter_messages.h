// The interpreter's standard streams. Its output and error output still go
// to the process's own streams, as they would without these callbacks; what
// it writes during a rendering is also kept, from the start and as far as it
// fits, in the calling thread's RenderState, so that a failed load can say
// what the interpreter reported (such as "Cannot decrypt PDF file"; it
// reports a PDF's errors on its output, its own on its error output).
#pragma once

#include "render/render_state.h"

#include <cstddef>
#include <cstdint>

// Connects the instance's standard streams to the callbacks; before the
// instance is initialised. Gives the interpreter's code (0 = done), or 0
// when the binding has no stream interface.
int32_t connectInterpreterStreams(const RenderState* state, void* instance);

// Empties the kept message; at the start of every rendering.
void clearInterpreterMessage(RenderState* state);

// Copies the calling thread's kept message, zero-terminated and cut to
// size - 1 bytes, into buffer. Gives its length, 0 when the thread has no
// record or the message is empty, or -1 when buffer is null or size below 1.
int32_t lastInterpreterMessage(char* buffer, int32_t size);
