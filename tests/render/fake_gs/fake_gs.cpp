// SPDX-License-Identifier: AGPL-3.0-or-later
// A stand-in for the interpreter library: it exports the instance interface
// by name, records the argument vectors and run strings it is given, and
// drives the display callbacks in the order the real interpreter uses:
//   init: open, presize, size, preclose, close, open, presize, size
//   run:  (presize, size when the page size differs), page for each page
//   exit: preclose, close
// The raster is a known pattern, so that a test can tell which row of it
// landed where. Tests steer it through fake_gs_set and read what it saw
// through fake_gs_log, fake_gs_arguments and fake_gs_runs. With
// error_message set, the run writes an error message to the error stream.
// With run_polls set, the run first calls the poll callback that many times,
// a millisecond apart, as an interpreter built with interrupt checks does
// while it interprets, and gives up with its interrupt code when the
// callback asks it to.
#include "render/interpreter_api.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex gLock;
std::map<std::string, long> gSettings;
std::string gLog;
std::string gArguments;
std::string gRuns;
std::string gPermits;        // the last instance's file lists, one "type:path" a line
void* gLastDevice = nullptr; // the device pointer of the last open

long setting(const std::string& key, long fallback) {
    const auto it = gSettings.find(key);
    return it == gSettings.end() ? fallback : it->second;
}

void logEvent(const std::string& event) {
    gLog += event;
    gLog += ' ';
}

struct Instance {
    void* callerHandle = nullptr;
    DisplayCallbackTable* callbacks = nullptr;
    void* displayHandle = nullptr;
    unsigned int format = 0;
    int width = 0;
    int height = 0;
    int raster = 0;
    std::vector<unsigned char> image;
    char device = 0; // its address is the device pointer
    int (*errorStream)(void*, const char*, int) = nullptr;
    int (*poll)(void*) = nullptr;
};

constexpr int kInterruptCode = -6;

// True when the poll callback asked the run to stop.
bool pollStops(Instance* in) {
    const long polls = setting("run_polls", 0);
    for (long k = 0; k < polls && in->poll != nullptr; ++k) {
        if (in->poll(in->callerHandle) < 0) {
            logEvent("interrupted");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The message the run writes to the error stream when "error_message" is 1,
// in two writes as the real interpreter makes them. Each write's bytes go
// on past the length it gives (as a name inside a longer buffer would): only
// the length counts.
void reportError(Instance* in) {
    if (setting("error_message", 0) == 1 && in->errorStream != nullptr) {
        in->errorStream(in->callerHandle, "   **** Error: (past the length)", 15);
        in->errorStream(in->callerHandle, "Cannot decrypt PDF file.\n(past the length)", 25);
    }
}

int bitsOf(unsigned int format) {
    switch (format) {
    case 196865:
        return 1;
    case 197633:
        return 4;
    case 198657:
        return 8;
    case 204801:
        return 16;
    case 198788:
        return 32;
    default:
        return 24;
    }
}

const char* valueOf(const std::string& argument, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return argument.compare(0, n, prefix) == 0 ? argument.c_str() + n : nullptr;
}

// Sizes the raster (rows padded to 8 bytes, as the real device does) and
// fills it: byte k of row r (0 = bottom) is (r * 31 + k * 7 + 1) & 255.
void sizeRaster(Instance* in, int width, int height) {
    in->width = width;
    in->height = height;
    const long forcedRaster = setting("raster", 0);
    const int rowBytes = (width * bitsOf(in->format) + 7) / 8;
    in->raster = forcedRaster > 0 ? static_cast<int>(forcedRaster) : (rowBytes + 7) / 8 * 8;
    in->image.assign(static_cast<size_t>(in->raster) * static_cast<size_t>(height), 0);
    for (int r = 0; r < height; ++r) {
        for (int k = 0; k < in->raster; ++k) {
            in->image[static_cast<size_t>(r) * in->raster + k] =
                static_cast<unsigned char>((r * 31 + k * 7 + 1) & 255);
        }
    }
}

// The size callbacks, as the interpreter makes them whenever its raster
// takes a new size.
void announceSize(Instance* in) {
    logEvent("presize");
    in->callbacks->presize(in->displayHandle, &in->device, in->width, in->height, in->raster,
                           in->format);
    logEvent("size");
    in->callbacks->size(in->displayHandle, &in->device, in->width, in->height, in->raster,
                        in->format, in->image.data());
}

void openDevice(Instance* in) {
    logEvent("open");
    gLastDevice = &in->device;
    in->callbacks->open(in->displayHandle, &in->device);
    announceSize(in);
}

void closeDevice(Instance* in) {
    logEvent("preclose");
    in->callbacks->preclose(in->displayHandle, &in->device);
    logEvent("close");
    in->callbacks->close(in->displayHandle, &in->device);
}

} // namespace

extern "C" {

// Test controls.
__attribute__((visibility("default"))) void fake_gs_reset() {
    std::lock_guard<std::mutex> lock(gLock);
    gSettings.clear();
    gLog.clear();
    gArguments.clear();
    gRuns.clear();
    gPermits.clear();
    gLastDevice = nullptr;
}
__attribute__((visibility("default"))) void fake_gs_set(const char* key, long value) {
    std::lock_guard<std::mutex> lock(gLock);
    gSettings[key] = value;
}
// Space-separated events since the last reset.
__attribute__((visibility("default"))) const char* fake_gs_log() {
    return gLog.c_str();
}
// The last argument vector, one element per line.
__attribute__((visibility("default"))) const char* fake_gs_arguments() {
    return gArguments.c_str();
}
// Every run string since the last reset, each followed by a 0x1f byte.
__attribute__((visibility("default"))) const char* fake_gs_runs() {
    return gRuns.c_str();
}
__attribute__((visibility("default"))) void* fake_gs_last_device() {
    std::lock_guard<std::mutex> lock(gLock);
    return gLastDevice;
}

__attribute__((visibility("default"))) int gsapi_revision(InterpreterRevision* revision,
                                                          int length) {
    if (revision != nullptr && length >= static_cast<int>(sizeof *revision)) {
        revision->product = "fake interpreter";
        revision->copyright = "";
        revision->revision = 1000;
        revision->revisionDate = 20220921;
    }
    return 0;
}

__attribute__((visibility("default"))) int gsapi_new_instance(void** instance, void* callerHandle) {
    std::lock_guard<std::mutex> lock(gLock);
    logEvent("new");
    const long result = setting("new_result", 0);
    if (result != 0) {
        return static_cast<int>(result);
    }
    auto* in = new Instance;
    in->callerHandle = callerHandle;
    *instance = in;
    return 0;
}

__attribute__((visibility("default"))) void gsapi_delete_instance(void* instance) {
    std::lock_guard<std::mutex> lock(gLock);
    logEvent("delete");
    delete static_cast<Instance*>(instance);
}

__attribute__((visibility("default"))) int gsapi_set_stdio(void* instance,
                                                           int (*)(void*, char*, int),
                                                           int (*)(void*, const char*, int),
                                                           int (*err)(void*, const char*, int)) {
    std::lock_guard<std::mutex> lock(gLock);
    static_cast<Instance*>(instance)->errorStream = err;
    return 0;
}

__attribute__((visibility("default"))) int gsapi_set_poll(void* instance, int (*poll)(void*)) {
    std::lock_guard<std::mutex> lock(gLock);
    static_cast<Instance*>(instance)->poll = poll;
    return 0;
}

__attribute__((visibility("default"))) int gsapi_set_display_callback(void* instance, void* table) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* in = static_cast<Instance*>(instance);
    in->callbacks = static_cast<DisplayCallbackTable*>(table);
    logEvent("callbacks:" + std::to_string(in->callbacks->tableSize) + ":" +
             std::to_string(in->callbacks->versionMajor) + "." +
             std::to_string(in->callbacks->versionMinor));
    return 0;
}

__attribute__((visibility("default"))) int gsapi_init_with_args(void* instance, int argc,
                                                                char** argv) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* in = static_cast<Instance*>(instance);
    logEvent("init");
    gArguments.clear();
    int xResolution = 72, yResolution = 72, widthPoints = 612, heightPoints = 792;
    bool displayDevice = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        gArguments += argument + "\n";
        if (i == 0) {
            continue; // the program name
        }
        if (const char* v = valueOf(argument, "-dDisplayFormat=")) {
            in->format = static_cast<unsigned int>(std::strtoul(v, nullptr, 10));
        } else if (const char* v = valueOf(argument, "-sDisplayHandle=16#")) {
            in->displayHandle = reinterpret_cast<void*>(std::strtoull(v, nullptr, 16));
        } else if (const char* v = valueOf(argument, "-dDEVICEXRESOLUTION=")) {
            xResolution = std::atoi(v);
        } else if (const char* v = valueOf(argument, "-dDEVICEYRESOLUTION=")) {
            yResolution = std::atoi(v);
        } else if (const char* v = valueOf(argument, "-dDEVICEWIDTHPOINTS=")) {
            widthPoints = std::atoi(v);
        } else if (const char* v = valueOf(argument, "-dDEVICEHEIGHTPOINTS=")) {
            heightPoints = std::atoi(v);
        } else if (argument == "-sDEVICE=display") {
            displayDevice = true;
        }
    }
    const long result = setting("init_result", 0);
    if (result != 0) {
        return static_cast<int>(result);
    }
    if (!displayDevice || in->callbacks == nullptr) {
        return 0; // another device: nothing reaches the callbacks
    }
    sizeRaster(in, static_cast<int>(setting("width", widthPoints * xResolution / 72)),
               static_cast<int>(setting("height", heightPoints * yResolution / 72)));
    openDevice(in);
    closeDevice(in);
    openDevice(in);
    return 0;
}

__attribute__((visibility("default"))) int gsapi_run_string(void* instance, const char* text, int,
                                                            int* exitCode) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* in = static_cast<Instance*>(instance);
    *exitCode = 0;
    // The filter's question for the interpreter's own folders, which the
    // fake does not have.
    if (std::strstr(text, "LIBPATH") != nullptr) {
        return 0;
    }
    gRuns += text;
    gRuns += '\x1f';
    *exitCode = 0;
    const bool isRun = std::strstr(text, ") run\n") != nullptr;
    logEvent(isRun ? "run" : "string");
    if (isRun) {
        reportError(in);
        if (pollStops(in)) {
            return kInterruptCode;
        }
    }
    if (!isRun || in->callbacks == nullptr || in->raster == 0) {
        return isRun ? static_cast<int>(setting("run_result", 0)) : 0;
    }
    const long width = setting("page_width", in->width);
    const long height = setting("page_height", in->height);
    if (width != in->width || height != in->height) {
        sizeRaster(in, static_cast<int>(width), static_cast<int>(height));
        announceSize(in);
    }
    const long pages = setting("pages", 1);
    for (long p = 0; p < pages; ++p) {
        logEvent("page");
        in->callbacks->page(in->displayHandle, &in->device, 1, 0);
    }
    return static_cast<int>(setting("run_result", 0));
}

__attribute__((visibility("default"))) int gsapi_run_file(void*, const char*, int, int*) {
    return 0;
}
__attribute__((visibility("default"))) int gsapi_run_string_begin(void*, int, int*) {
    return 0;
}
__attribute__((visibility("default"))) int gsapi_run_string_continue(void*, const char*,
                                                                     unsigned int, int, int*) {
    return 0;
}
__attribute__((visibility("default"))) int gsapi_run_string_end(void*, int, int*) {
    return 0;
}

// The lists of files, as the interpreter keeps them: emptied by purge,
// grown by add.
__attribute__((visibility("default"))) int gsapi_add_control_path(void*, int type,
                                                                  const char* path) {
    std::lock_guard<std::mutex> lock(gLock);
    gPermits += std::to_string(type) + ":" + path + "\n";
    return 0;
}
__attribute__((visibility("default"))) void gsapi_purge_control_paths(void*, int type) {
    std::lock_guard<std::mutex> lock(gLock);
    gPermits += "purge " + std::to_string(type) + "\n";
}
__attribute__((visibility("default"))) const char* fake_gs_permits() {
    return gPermits.c_str();
}

#ifndef FAKE_GS_WITHOUT_EXIT
__attribute__((visibility("default"))) int gsapi_exit(void* instance) {
    std::lock_guard<std::mutex> lock(gLock);
    auto* in = static_cast<Instance*>(instance);
    logEvent("exit");
    if (in->callbacks != nullptr && in->raster != 0) {
        closeDevice(in);
    }
    return 0;
}
#endif

} // extern "C"
