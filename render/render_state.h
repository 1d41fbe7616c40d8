// SPDX-License-Identifier: AGPL-3.0-or-later
// The rendering's per-thread record: the thread's interpreter binding and the
// state of its current rendering. The records live in the threads' kernel
// slots, which the library's thread lifecycle owns; it tells this layer how
// to reach the calling thread's record with setRenderStateSource.
#pragma once

#include "render/interpreter_api.h"

#include <cstdint>
#include <string>

struct LoadRequest;
struct RangeLoad;

// Bytes kept of the interpreter's messages of one rendering (with the
// terminating zero).
inline constexpr int32_t kInterpreterMessageBytes = 512;

struct RenderState {
    InterpreterEntryPoints entryPoints;   // null until bound
    InterpreterControlPaths controlPaths; // null until bound, or when the library has none
    LoadRequest* loadRequest;             // the request being rendered
    int32_t imageWidth;                   // raster width of the last delivery
    int32_t deliveryRows;                 // rows of the last delivery
    int32_t imageBitCount;                // bit count of the last delivery
    int32_t renderResult;                 // 1 at creation; kept from one rendering to the next
    void* libraryHandle;                  // the interpreter library, null when not loaded
    int32_t instanceStarted;              // 1 from instance creation until it is stopped
    int32_t pageDelivered;                // a page went to the kernel in this rendering
    void* instance;                       // the interpreter instance
    int32_t stopping;                     // 1 while stopInterpreter closes the instance
    void* memoryHandle;                   // the global memory block holding this record
    int32_t messageLength;                // bytes in interpreterMessage
    char interpreterMessage[kInterpreterMessageBytes]; // the first messages of the last
                                                       // rendering, zero-terminated
    std::string* capturedOutput; // non-null: the interpreter's output goes here, not
                                 // into interpreterMessage
    RangeLoad* rangeLoad;        // the range being rendered; null for a single page
    int32_t refusedWidth;        // a device size refused in this rendering (0: none)
    int32_t refusedHeight;       //
    // The pages the interpreter transmitted in this rendering, and the page
    // number of the first of them (a PDF run starts at its first page, a
    // PostScript program at 1).
    int32_t pagesShown;
    int32_t firstShownPage;
    // A single-page load of one page of a PostScript program: the page to
    // deliver; 0 delivers the first page transmitted.
    int32_t selectedPage;
    // The thread's load limits and the state of their enforcement
    // (render/load_limits.h).
    uint32_t deadlineMilliseconds; // set by the host; 0: none
    uint32_t memoryKilobytes;      // set by the host; 0: the default
    int64_t deadlineAt;            // monotonic nanoseconds of the running load's deadline; 0: none
    int32_t loadRunning;           // 1 while a load runs (read by other threads)
    int32_t cancelRequested;       // set by another thread to stop the running load
    int32_t stopReason;            // why the running load stopped (LoadStop); 0: it did not
    uint32_t cancelToken;          // the thread's token; 0 until asked for
};

// Gives the calling thread's record (registering the thread first), or null
// when it has none.
using RenderStateSource = RenderState* (*)();

// Set by the owner of the thread records before it renders (fltLoad does,
// on every load); setting the same source again changes nothing.
void setRenderStateSource(RenderStateSource source);

// The calling thread's record; null when it has none or no source is set.
[[nodiscard]] RenderState* currentRenderState();

// A zero-filled record in locked global memory with renderResult 1, or null.
[[nodiscard]] RenderState* createRenderState();

// Unbinds the record's interpreter and frees the record.
void destroyRenderState(RenderState* state);
