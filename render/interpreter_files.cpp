// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/interpreter_files.h"

#include "render/font_map.h"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Separates the folders of "-I" and "-sFONTPATH=".
constexpr char kPathListSeparator = ':';

// Writes the folders the interpreter reads its own files from (its library
// path, its colour profiles, its resources), one a line.
constexpr char kOwnFoldersQuery[] =
    "LIBPATH { print (\\n) print } forall\n"
    "currentuserparams /ICCProfilesDir .knownget { print (\\n) print } if\n"
    "currentsystemparams /GenericResourceDir .knownget { print (\\n) print } if\n"
    "flush\n";

bool permitReading(const InterpreterControlPaths& paths, void* instance, const std::string& path) {
    return path.empty() || paths.add(instance, kInterpreterPermitReading, path.c_str()) == 0;
}

// A folder with everything below it. Names of the interpreter's own
// file system ("%rom%...") need no permission.
bool permitFolder(const InterpreterControlPaths& paths, void* instance, std::string folder) {
    if (folder.empty() || folder.front() == '%') {
        return true;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return permitReading(paths, instance, folder + "*");
}

bool permitFolders(const InterpreterControlPaths& paths, void* instance, std::string_view list,
                   char separator) {
    while (!list.empty()) {
        const size_t end = list.find(separator);
        const std::string folder(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        if (!permitFolder(paths, instance, folder)) {
            return false;
        }
    }
    return true;
}

// The maps of a font map list that name a file of their own (the
// interpreter finds "Fontmap.GS" in its own folders), and the fonts they
// list: the interpreter reads a map when a document first asks for a font.
bool permitFontMaps(const InterpreterControlPaths& paths, void* instance, std::string_view list) {
    while (!list.empty()) {
        const size_t end = list.find(kPathListSeparator);
        const std::string map(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        if (map.empty() || map.front() != '/') {
            continue;
        }
        if (!permitReading(paths, instance, map)) {
            return false;
        }
        for (const std::string& font : fontMapFiles(map)) {
            if (!permitReading(paths, instance, font)) {
                return false;
            }
        }
    }
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The interpreter's own folders, as the instance reports them; empty when
// it does not.
std::string ownFolders(RenderState* state) {
    std::string captured;
    state->capturedOutput = &captured;
    int exitCode = 0;
    int result = -1;
    try {
        result = state->entryPoints.runString(state->instance, kOwnFoldersQuery, 0, &exitCode);
    } catch (...) {
        result = -1;
    }
    state->capturedOutput = nullptr;
    return result == 0 ? captured : std::string();
}

} // namespace

bool confineInterpreterFiles(RenderState* state, int32_t argumentCount, char** arguments) {
    const InterpreterControlPaths& paths = state->controlPaths;
    if (paths.add == nullptr || paths.purge == nullptr || state->entryPoints.runString == nullptr) {
        return false;
    }
    const std::string own = ownFolders(state);
    void* instance = state->instance;
    for (const int type :
         {kInterpreterPermitReading, kInterpreterPermitWriting, kInterpreterPermitControl}) {
        paths.purge(instance, type);
    }
    if (!permitFolders(paths, instance, own, '\n')) {
        return false;
    }
    constexpr std::string_view kInput = "--permit-file-read=";
    constexpr std::string_view kLibrary = "-I";
    constexpr std::string_view kFonts = "-sFONTPATH=";
    constexpr std::string_view kFontMaps = "-sFONTMAP=";
    for (int32_t i = 1; i < argumentCount; ++i) {
        const std::string_view argument = arguments[i] != nullptr ? arguments[i] : "";
        bool permitted = true;
        if (startsWith(argument, kInput)) {
            permitted = permitReading(paths, instance, std::string(argument.substr(kInput.size())));
        } else if (startsWith(argument, kLibrary)) {
            permitted = permitFolders(paths, instance, argument.substr(kLibrary.size()),
                                      kPathListSeparator);
        } else if (startsWith(argument, kFonts)) {
            permitted =
                permitFolders(paths, instance, argument.substr(kFonts.size()), kPathListSeparator);
        } else if (startsWith(argument, kFontMaps)) {
            permitted = permitFontMaps(paths, instance, argument.substr(kFontMaps.size()));
        }
        if (!permitted) {
            return false;
        }
    }
    return true;
}
