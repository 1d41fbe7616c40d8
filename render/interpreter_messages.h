// SPDX-License-Identifier: AGPL-3.0-or-later
// The interpreter's standard streams, which are its own and none of the
// process's: its input holds nothing, and what it writes on its output and
// error output (a PDF's errors, its own failures, whatever a page prints)
// is kept, from the start and as far as it fits, in the calling thread's
// RenderState and nowhere else, so that a load can say what the interpreter
// reported (such as "Cannot decrypt PDF file") through fltLastMessage.
#pragma once

#include "render/render_state.h"

#include <cstddef>
#include <cstdint>

// Connects the instance's standard streams to the callbacks; before the
// instance is initialised. Gives the interpreter's code (0 = done), or -1
// when the binding has no stream interface.
[[nodiscard]] int32_t connectInterpreterStreams(const RenderState* state, void* instance);

// Empties the kept message; at the start of every rendering.
void clearInterpreterMessage(RenderState* state);

// Why a PDF did not open (the load and the information request both give
// -728 for either): it needs a password (encrypted), or it is damaged. A
// line of static text.
[[nodiscard]] const char* unopenedPdfWords(bool encrypted);
// Makes the calling thread's message say unopenedPdfWords(encrypted).
// Nothing when the thread has no record.
void explainUnopenedPdf(bool encrypted);

// Copies the calling thread's kept message, zero-terminated and cut to
// size - 1 bytes, into buffer. Gives its length, 0 when the thread has no
// record or the message is empty, or -1 when buffer is null or size below 1.
int32_t lastInterpreterMessage(char* buffer, int32_t size);
