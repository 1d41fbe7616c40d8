// SPDX-License-Identifier: AGPL-3.0-or-later
// The thread's binding to the interpreter library "PdfDll32.dll": its
// handle, the thirteen resolved entry points, and the running instance.
//
// States: Unbound (no library), Bound (library loaded, no instance), Started
// (an instance exists; also after its initialisation failed). The library
// stays loaded from the first binding until the RenderState is released.
#pragma once

#include "render/render_state.h"

#include <cstdint>

inline constexpr const char kInterpreterLibraryName[] = "PdfDll32.dll";

// 0 when the library is loaded and every entry point resolved (at once when
// already bound), -1 otherwise (the state is then Unbound).
[[nodiscard]] int32_t bindInterpreter(RenderState* state);

// Stops a started instance, clears the entry points and frees the library.
void unbindInterpreter(RenderState* state);

// Creates an instance with the fixed caller handle, gives it the display
// callback table and its own standard streams (render/interpreter_messages.h),
// initialises it with the arguments and sets the files it may reach
// (render/interpreter_files.h). 0 on success; -1 when not bound or already
// started, or when the instance's files cannot be set; otherwise the
// interpreter's code. The state is Started from instance creation on,
// whatever initialisation gives.
[[nodiscard]] int32_t startInterpreter(RenderState* state, int32_t argumentCount, char** arguments);

// Exits and deletes the instance (the display device's preclose and close
// callbacks run inside). 0 when stopped, -1 when not bound or not started.
int32_t stopInterpreter(RenderState* state);

// The caller handle that every instance is created with; the display
// callbacks receive it back.
[[nodiscard]] void* interpreterCallerHandle();
