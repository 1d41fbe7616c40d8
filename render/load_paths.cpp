// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/load_paths.h"

#include "base/result.h"
#include "render/font_map_store.h"
#include "render/fonts_folder.h"
#include "render/interpreter_api.h"
#include "render/interpreter_arguments.h"
#include "render/interpreter_binding.h"
#include "render/interpreter_messages.h"
#include "render/load_inputs.h"
#include "render/load_limits.h"
#include "render/load_request_check.h"
#include "render/postscript_placement.h"
#include "render/range_load.h"
#include "render/raster_delivery.h"
#include "render/render_state.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

enum class LoadPath { Pdf, PostScript };

constexpr InterpreterExit kAcceptedPdf[] = {
    InterpreterExit::ok,      InterpreterExit::quit,      InterpreterExit::deliveryStopped,
    InterpreterExit::ioError, InterpreterExit::typeCheck, InterpreterExit::invalidExit};
constexpr InterpreterExit kAcceptedPostScript[] = {
    InterpreterExit::ok, InterpreterExit::quit, InterpreterExit::deliveryStopped,
    InterpreterExit::undefined, InterpreterExit::ioError};

template <size_t N> bool accepted(const InterpreterExit (&table)[N], InterpreterExit result) {
    for (const InterpreterExit value : table) {
        if (value == result) {
            return true;
        }
    }
    return false;
}

// The interpreter folder from the kernel; empty when it is not known.
std::string resourceFolder(const LoadRequest* request) {
    if (request->getResourceFolder == nullptr) {
        return {};
    }
    // Only an answer of 1 counts. The last byte is then forced to zero, so the conversion to a
    // string stops inside the buffer whatever the callback wrote.
    char buffer[kMaxPath] = {};
    if (request->getResourceFolder(buffer, kMaxPath) != 1) {
        return {};
    }
    buffer[kMaxPath - 1] = '\0';
    return buffer;
}

// Fields of the request that every load needs, checked before anything is
// done: the interpreter would otherwise divide by a resolution of 0.
Result checkRequest(const LoadRequest* request, LoadPath path) {
    if (request->bitmap == nullptr || request->fileInfo == nullptr ||
        (path == LoadPath::Pdf && request->fileOptions == nullptr) ||
        request->options.xResolution <= 0 || request->options.yResolution <= 0) {
        return kResultInvalidRequest;
    }
    return checkLoadBitmap(request);
}

InterpreterSetup commonSetup(const LoadRequest* request, const PreparedInput& input) {
    InterpreterSetup setup{};
    const RenderOptions& options = request->options;
    setup.bitsPerPixel = request->fileInfo->bitsPerPixel;
    setup.xResolution = options.xResolution;
    setup.yResolution = options.yResolution;
    setup.textAlphaBits = options.textAlphaBits;
    setup.graphicsAlphaBits = options.graphicsAlphaBits;
    setup.noFontPath = options.noFontPath;
    setup.renderFlags = options.renderFlags;
    setup.pageNumber = request->fileInfo->pageNumber;
    setup.inputFile = input.name();
    std::string folder = resourceFolder(request);
    if (!folder.empty()) {
        setup.libraryPathList = buildLibraryPathList(folder);
    }
    char fonts[kMaxPath] = {};
    (void)findFontsFolder(fonts); // without it the interpreter has no font path
    setup.fontsFolder = fonts;
    if (setup.noFontPath == 0) {
        setup.fontMap = preparedFontMap(setup.fontsFolder, folder);
    }
    return setup;
}

// The pointers lead into the strings of arguments, which must stay alive and unchanged while they
// are used. The closing null is not counted: 12 arguments give 13 pointers, and render passes 12.
std::vector<char*> pointersOf(ArgumentVector& arguments) {
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Gives the interpreter's return code; the separate exit code is received and dropped.
int runString(RenderState* state, const std::string& text) {
    int exitCode = 0;
    return state->entryPoints.runString(state->instance, text.c_str(), 0, &exitCode);
}

// Binds, starts, runs and stops the interpreter for one rendering. input is
// deleted before the result is taken. pageProcedures (page placement and
// selection) run before the file when given.
Result render(RenderState* state, LoadRequest* request, LoadPath path, ArgumentVector& arguments,
              PreparedInput& input, const std::string& pageProcedures) {
    const std::string runCommand = buildRunCommand(input.name());
    state->loadRequest = request;
    state->pageDelivered = 0;
    state->pagesShown = 0;
    clearInterpreterMessage(state);
    if (loadStopDue(state)) {
        return stoppedLoadResult(state);
    }
    if (bindInterpreter(state) != 0) {
        return path == LoadPath::Pdf ? kResultNoInterpreter : kResultNoInterpreterPs;
    }
    arguments.push_back(memoryCapArgument(state));
    std::vector<char*> pointers = pointersOf(arguments);
    const int32_t started =
        startInterpreter(state, static_cast<int32_t>(arguments.size()), pointers.data());
    if (started != 0) {
        // A fatal start leaves an instance that no later load could use:
        // stop it here rather than fail the next load.
        stopInterpreter(state);
        if (state->refusedWidth != 0 || state->refusedHeight != 0) {
            return kResultPageTooLarge;
        }
        return interpreterExit(started) == InterpreterExit::vmError ? kResultNoMemory
                                                                    : kResultNoInterpreter;
    }
    if (!pageProcedures.empty()) {
        (void)runString(state, pageProcedures);
    }
    int result = 0;
    try {
        result = runString(state, runCommand);
    } catch (...) {
        endRange(state->rangeLoad, kResultDamaged.code());
        stopInterpreter(state);
        return kResultDamaged;
    }
    // A PDF run that drew no page failed, whatever its code ("Cannot decrypt
    // PDF file", "No pages will be processed", an error before the first
    // page): the page that stopping would hand over is only the blank
    // device. PostScript without showpage is delivered at the stop.
    const bool drawn = state->pageDelivered != 0;
    const InterpreterExit exit = interpreterExit(result);
    const bool ok = path == LoadPath::Pdf ? accepted(kAcceptedPdf, exit) && drawn
                                          : accepted(kAcceptedPostScript, exit);
    // A run the poll stopped failed whatever the interpreter made of it;
    // the range ends with the stop, and so does the load.
    const bool stopped = state->stopReason != 0;
    if (stopped) {
        endRange(state->rangeLoad, kResultLoadStopped.code());
    } else if (!ok) {
        endRange(state->rangeLoad, kResultDamaged.code()); // no page is made up for a failed run
    }
    stopInterpreter(state);
    if (stopped) {
        return stoppedLoadResult(state);
    }
    if (state->refusedWidth != 0 || state->refusedHeight != 0) {
        return kResultPageTooLarge;
    }
    return ok ? Result::fromCode(state->renderResult) : kResultDamaged;
}

} // namespace

Result loadPdfPage(LoadRequest* request) {
    RenderState* state = currentRenderState();
    if (state == nullptr) {
        return kResultNoMemory;
    }
    if (request->fileName == nullptr) {
        return kResultNoFileName;
    }
    if (auto r = checkRequest(request, LoadPath::Pdf); !r.ok()) return r;
    request->options.renderFlags |= kRenderFlagFixedMedia;
    PreparedInput input;
    if (auto r = prepareLoadInput(request->fileName, &input); !r.ok()) return r;
    const RenderOptions& options = request->options;
    float widthPixels = 0, heightPixels = 0;
    if (auto r = measurePdfPage(input.name(), options.xResolution, options.yResolution,
                                request->fileOptions->pageNumber,
                                options.password[0] != '\0' ? options.password : nullptr,
                                &widthPixels, &heightPixels);
        !r.ok())
        return r;
    InterpreterSetup setup = commonSetup(request, input);
    if (state->rangeLoad != nullptr) {
        setup.lastPage = state->rangeLoad->lastPage;
    }
    const int64_t width = nearestInteger(widthPixels);
    const int64_t height = nearestInteger(heightPixels);
    if (width < 0 || width > INT32_MAX || height < 0 || height > INT32_MAX) {
        return kResultInvalidRequest;
    }
    setup.pageWidth = static_cast<int32_t>(width);
    setup.pageHeight = static_cast<int32_t>(height);
    setup.password.assign(options.password, strnlen(options.password, sizeof options.password));
    if (request->fileOptions->pageNumber < 1) {
        request->fileOptions->pageNumber = 1;
    }
    ArgumentVector arguments;
    if (auto r = buildPdfArguments(setup, &arguments); !r.ok()) return r;
    state->firstShownPage = setup.pageNumber;
    state->selectedPage = 0;
    return render(state, request, LoadPath::Pdf, arguments, input, {});
}

Result loadPostScriptPage(LoadRequest* request) {
    RenderState* state = currentRenderState();
    if (state == nullptr) {
        return kResultNoMemory;
    }
    if (request->fileName == nullptr) {
        return kResultNoFileName;
    }
    if (auto r = checkRequest(request, LoadPath::PostScript); !r.ok()) return r;
    PreparedInput input;
    if (auto r = prepareLoadInput(request->fileName, &input); !r.ok()) return r;
    InterpreterSetup setup = commonSetup(request, input);
    setup.pageWidth = request->bitmap->width;
    setup.pageHeight = request->bitmap->height;
    const PostScriptPlacement placement = placePostScriptPage(request);
    setup.fixMedia = placement.fixMedia;
    ArgumentVector arguments;
    if (auto r = buildPostScriptArguments(setup, &arguments); !r.ok()) return r;
    // Origin and page selection go into one page procedure: a second
    // setpagedevice of either would replace the first's.
    PageProcedures procedures;
    procedures.moveOrigin = placement.moveOrigin;
    procedures.originX = placement.originX;
    procedures.originY = placement.originY;
    const RangeLoad* range = state->rangeLoad;
    state->firstShownPage = 1;
    state->selectedPage = 0;
    if (range != nullptr) {
        procedures.selectPages = true;
        procedures.lastPage = rangeIsOpen(range) ? 0 : range->lastPage;
    } else if (request->fileInfo->totalPages > 1) {
        procedures.selectPages = true;
        procedures.lastPage = std::max(request->fileInfo->pageNumber, 1);
        state->selectedPage = procedures.lastPage;
    }
    const std::string pageProcedures = buildPageProcedures(procedures);
    return render(state, request, LoadPath::PostScript, arguments, input, pageProcedures);
}
