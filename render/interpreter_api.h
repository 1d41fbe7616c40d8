// SPDX-License-Identifier: AGPL-3.0-or-later
// The interpreter's published instance interface (the gsapi_* functions) and
// display device interface, as the filter binds them at run time. Types are
// written out here so that the binding does not depend on the headers of one
// interpreter release; they follow the interpreter's stable ABI (iapi.h, gdevdsp.h).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct InterpreterRevision {
    const char* product;
    const char* copyright;
    long revision;
    long revisionDate;
};

typedef int (*GsapiRevision)(InterpreterRevision* revision, int length);
typedef int (*GsapiNewInstance)(void** instance, void* callerHandle);
typedef void (*GsapiDeleteInstance)(void* instance);
typedef int (*GsapiSetStdio)(void* instance, int (*in)(void*, char*, int),
                             int (*out)(void*, const char*, int),
                             int (*err)(void*, const char*, int));
typedef int (*GsapiSetPoll)(void* instance, int (*poll)(void*));
typedef int (*GsapiSetDisplayCallback)(void* instance, void* callbackTable);
typedef int (*GsapiInitWithArgs)(void* instance, int argc, char** argv);
typedef int (*GsapiRunString)(void* instance, const char* text, int userErrors, int* exitCode);
typedef int (*GsapiRunFile)(void* instance, const char* fileName, int userErrors, int* exitCode);
typedef int (*GsapiRunStringBegin)(void* instance, int userErrors, int* exitCode);
typedef int (*GsapiRunStringContinue)(void* instance, const char* text, unsigned int length,
                                      int userErrors, int* exitCode);
typedef int (*GsapiRunStringEnd)(void* instance, int userErrors, int* exitCode);
typedef int (*GsapiExit)(void* instance);
// The instance's lists of the files a page may read, write or otherwise
// control (delete, rename, list): type is one of kInterpreterPermit*.
typedef int (*GsapiAddControlPath)(void* instance, int type, const char* path);
typedef void (*GsapiPurgeControlPaths)(void* instance, int type);

// The display device's callback table, version 1.0. tableSize holds
// the table's own size in the build (52 bytes on i386, 96 on x86-64).
struct DisplayCallbackTable {
    int tableSize;
    int versionMajor;
    int versionMinor;
    int (*open)(void* handle, void* device);
    int (*preclose)(void* handle, void* device);
    int (*close)(void* handle, void* device);
    int (*presize)(void* handle, void* device, int width, int height, int raster,
                   unsigned int format);
    int (*size)(void* handle, void* device, int width, int height, int raster, unsigned int format,
                unsigned char* image);
    int (*sync)(void* handle, void* device);
    int (*page)(void* handle, void* device, int copies, int flush);
    int (*update)(void* handle, void* device, int x, int y, int width, int height);
    void* (*memoryAlloc)(void* handle, void* device, unsigned long size);
    int (*memoryFree)(void* handle, void* device, void* block);
};

} // extern "C"

inline constexpr int kDisplayVersionMajor = 1;
inline constexpr int kDisplayVersionMinor = 0;
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DisplayCallbackTable) == 52);
#else
static_assert(sizeof(DisplayCallbackTable) == 96);
#endif

inline constexpr int kInterpreterPermitReading = 0;
inline constexpr int kInterpreterPermitWriting = 1;
inline constexpr int kInterpreterPermitControl = 2;

// The entry points that set an instance's file lists, resolved beside the
// thirteen; an interpreter without them cannot be confined.
struct InterpreterControlPaths {
    GsapiAddControlPath add;
    GsapiPurgeControlPaths purge;
};

// The thirteen entry points, in the order they are resolved.
struct InterpreterEntryPoints {
    GsapiRevision revision;
    GsapiNewInstance newInstance;
    GsapiDeleteInstance deleteInstance;
    GsapiSetStdio setStdio;
    GsapiSetPoll setPoll;
    GsapiSetDisplayCallback setDisplayCallback;
    GsapiInitWithArgs initWithArgs;
    GsapiRunString runString;
    GsapiRunFile runFile;
    GsapiRunStringBegin runStringBegin;
    GsapiRunStringContinue runStringContinue;
    GsapiRunStringEnd runStringEnd;
    GsapiExit exit;
};
static_assert(sizeof(InterpreterEntryPoints) == 13 * sizeof(void*));

// What the interpreter's start and run calls give back: 0, one of its
// published error codes (those the load paths tell apart are named here),
// or the code a display callback handed it to stop (deliveryStopped, see
// render/raster_delivery.h). A type of its own, so that it is never taken
// for one of the filter's results; the interpreter's C calls carry it as
// an int.
enum class InterpreterExit : int {
    ok = 0,
    invalidExit = -8,
    ioError = -12,
    typeCheck = -20,
    undefined = -21,
    vmError = -25,
    quit = -101,
    deliveryStopped = -1780,
};

[[nodiscard]] constexpr InterpreterExit interpreterExit(int code) noexcept {
    return static_cast<InterpreterExit>(code);
}
[[nodiscard]] constexpr int interpreterCode(InterpreterExit exit) noexcept {
    return static_cast<int>(exit);
}
