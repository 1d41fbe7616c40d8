// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/interpreter_binding.h"

#include "platform/win_api.h"
#include "render/display_callbacks.h"
#include "render/interpreter_files.h"
#include "render/interpreter_messages.h"
#include "render/load_limits.h"

#include <cstring>

namespace {

// Its address is the caller handle: fixed, non-null, the same for every
// instance of the process.
const char kCallerHandleAnchor = 0;

// The slot's type supplies the cast. A missing export leaves null in the slot and ends the &&
// chain in bindInterpreter, so later slots are not written.
template <typename Function> bool resolve(HMODULE library, const char* name, Function* slot) {
    *slot = reinterpret_cast<Function>(GetProcAddress(library, name));
    return *slot != nullptr;
}

} // namespace

void* interpreterCallerHandle() {
    // The const_cast only satisfies the interface's void*; the object is const and must not be
    // written through this pointer.
    return const_cast<char*>(&kCallerHandleAnchor);
}

int32_t bindInterpreter(RenderState* state) {
    if (state->libraryHandle != nullptr) {
        return 0;
    }
    state->instanceStarted = 0;
    state->libraryHandle = LoadLibraryA(kInterpreterLibraryName);
    if (state->libraryHandle == nullptr) {
        return -1;
    }
    InterpreterEntryPoints& e = state->entryPoints;
    HMODULE library = state->libraryHandle;
    const bool complete = resolve(library, "gsapi_revision", &e.revision) &&
                          resolve(library, "gsapi_new_instance", &e.newInstance) &&
                          resolve(library, "gsapi_delete_instance", &e.deleteInstance) &&
                          resolve(library, "gsapi_set_stdio", &e.setStdio) &&
                          resolve(library, "gsapi_set_poll", &e.setPoll) &&
                          resolve(library, "gsapi_set_display_callback", &e.setDisplayCallback) &&
                          resolve(library, "gsapi_init_with_args", &e.initWithArgs) &&
                          resolve(library, "gsapi_run_string", &e.runString) &&
                          resolve(library, "gsapi_run_file", &e.runFile) &&
                          resolve(library, "gsapi_run_string_begin", &e.runStringBegin) &&
                          resolve(library, "gsapi_run_string_continue", &e.runStringContinue) &&
                          resolve(library, "gsapi_run_string_end", &e.runStringEnd) &&
                          resolve(library, "gsapi_exit", &e.exit);
    if (!complete) {
        unbindInterpreter(state);
        return -1;
    }
    // Not among the thirteen: without them no instance is started.
    InterpreterControlPaths& c = state->controlPaths;
    (void)resolve(library, "gsapi_add_control_path", &c.add);
    (void)resolve(library, "gsapi_purge_control_paths", &c.purge);
    return 0;
}

void unbindInterpreter(RenderState* state) {
    // An instance left started (after a fatal initialisation) would
    // otherwise outlive its library.
    if (state->instanceStarted != 0) {
        stopInterpreter(state);
    }
    std::memset(&state->entryPoints, 0, sizeof state->entryPoints);
    std::memset(&state->controlPaths, 0, sizeof state->controlPaths);
    if (state->libraryHandle != nullptr) {
        FreeLibrary(state->libraryHandle);
        state->libraryHandle = nullptr;
    }
    state->instanceStarted = 0;
    state->instance = nullptr;
}

int32_t startInterpreter(RenderState* state, int32_t argumentCount, char** arguments) {
    if (state->libraryHandle == nullptr || state->instanceStarted != 0) {
        return -1;
    }
    const InterpreterEntryPoints& e = state->entryPoints;
    if (e.newInstance == nullptr || e.setDisplayCallback == nullptr || e.initWithArgs == nullptr) {
        return -1;
    }
    state->refusedWidth = 0;
    state->refusedHeight = 0;
    // An instance whose file lists cannot be set could reach the host's
    // temporary files: it is not started.
    if (state->controlPaths.add == nullptr || state->controlPaths.purge == nullptr) {
        return -1;
    }
    void* instance = nullptr;
    const int created = e.newInstance(&instance, interpreterCallerHandle());
    state->instance = instance;
    if (created != 0) {
        state->instance = nullptr;
        return created;
    }
    // The interpreter does not change the table; its interface takes it
    // without const.
    e.setDisplayCallback(instance, const_cast<DisplayCallbackTable*>(&kDisplayCallbackTable));
    // Where the interpreter checks for interrupts, this is how a deadline or
    // a cancel reaches it inside a page.
    if (e.setPoll != nullptr) {
        (void)e.setPoll(instance, pollInterpreter);
    }
    state->instanceStarted = 1;
    // Without streams of its own the instance would read and write the
    // process's: it is not initialised.
    if (connectInterpreterStreams(state, instance) != 0) {
        return -1;
    }
    const int initialised = e.initWithArgs(instance, argumentCount, arguments);
    if (initialised != 0) {
        return initialised;
    }
    return confineInterpreterFiles(state, argumentCount, arguments) ? 0 : -1;
}

int32_t stopInterpreter(RenderState* state) {
    if (state->libraryHandle == nullptr || state->instanceStarted == 0) {
        return -1;
    }
    const InterpreterEntryPoints& e = state->entryPoints;
    if (e.exit != nullptr && e.deleteInstance != nullptr) {
        // stopping is 1 just while exit runs, which closes the display device and can call back
        // into the table. The instance may be deleted only after exit has returned.
        state->stopping = 1;
        e.exit(state->instance);
        state->stopping = 0;
        e.deleteInstance(state->instance);
        state->instance = nullptr;
        state->instanceStarted = 0;
    }
    return 0;
}
