// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/font_map.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace {

// fontconfig is opened when the first map is made, which is rare: the loads
// that use a map never call it. It then stays loaded while the process
// lives: its first scan sets up its configuration, which it keeps (the
// interpreter, which links it, shares it), and which unloading it would
// lose without freeing.
class Fontconfig {
  public:
    Fontconfig() : handle_(dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            return;
        }
        ok_ = bind(createFonts, "FcFontSetCreate") && bind(destroyFonts, "FcFontSetDestroy") &&
              bind(createStrings, "FcStrSetCreate") && bind(destroyStrings, "FcStrSetDestroy") &&
              bind(scanFolder, "FcDirScan") && bind(getString, "FcPatternGetString") &&
              bind(getInteger, "FcPatternGetInteger");
    }
    ~Fontconfig() = default;
    Fontconfig(const Fontconfig&) = delete;
    Fontconfig& operator=(const Fontconfig&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

    decltype(&FcFontSetCreate) createFonts = nullptr;
    decltype(&FcFontSetDestroy) destroyFonts = nullptr;
    decltype(&FcStrSetCreate) createStrings = nullptr;
    decltype(&FcStrSetDestroy) destroyStrings = nullptr;
    decltype(&FcDirScan) scanFolder = nullptr;
    decltype(&FcPatternGetString) getString = nullptr;
    decltype(&FcPatternGetInteger) getInteger = nullptr;

  private:
    template <typename Function> bool bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        return function != nullptr;
    }
    void* handle_;
    bool ok_ = false;
};

const Fontconfig& fontconfig() {
    static const Fontconfig library;
    return library;
}

// The fonts of a folder and of every folder below it, read from the files
// themselves: the scan neither reads nor writes fontconfig's caches (nor
// reports on them).
class FolderFonts {
  public:
    FolderFonts(const Fontconfig& library, const std::string& folder)
        : library_(library), fonts_(library.createFonts()), folders_(library.createStrings()) {
        if (fonts_ == nullptr || folders_ == nullptr) {
            return;
        }
        namespace fs = std::filesystem;
        std::error_code error;
        ok_ = scan(folder);
        for (fs::recursive_directory_iterator it(folder, error), end; ok_ && !error && it != end;
             it.increment(error)) {
            if (it->is_directory(error)) {
                ok_ = scan(it->path().string());
            }
        }
        ok_ = ok_ && !error;
    }
    ~FolderFonts() {
        if (fonts_ != nullptr) {
            library_.destroyFonts(fonts_);
        }
        if (folders_ != nullptr) {
            library_.destroyStrings(folders_);
        }
    }
    FolderFonts(const FolderFonts&) = delete;
    FolderFonts& operator=(const FolderFonts&) = delete;

    // Owned by this object; null when the folder could not be read.
    [[nodiscard]] const FcFontSet* fonts() const { return ok_ ? fonts_ : nullptr; }

  private:
    bool scan(const std::string& folder) {
        return library_.scanFolder(fonts_, folders_, nullptr, nullptr,
                                   reinterpret_cast<const FcChar8*>(folder.c_str()), FcTrue) != 0;
    }
    const Fontconfig& library_;
    FcFontSet* fonts_;
    FcStrSet* folders_; // the scan's list of subfolders, walked here instead
    bool ok_ = false;
};

// A name that the map can hold as a literal name: letters, digits and the
// few marks font names use.
bool plainName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_' && c != '.' && c != '+') {
            return false;
        }
    }
    return true;
}

// A file the map can hold as a string without escapes.
bool plainPath(const std::string& path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '(' || c == ')' || c == '\\') {
            return false;
        }
    }
    return !path.empty();
}

std::string stringOf(const Fontconfig& library, FcPattern* font, const char* object) {
    FcChar8* value = nullptr;
    if (library.getString(font, object, 0, &value) != FcResultMatch || value == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(value);
}

} // namespace

std::set<std::string> carriedFontNames(const std::string& interpreterFolder) {
    std::set<std::string> names;
    if (interpreterFolder.empty()) {
        return names;
    }
    std::error_code error;
    namespace fs = std::filesystem;
    const fs::path resources = fs::path(interpreterFolder) / "Resource";
    for (fs::directory_iterator it(resources / "Font", error), end; !error && it != end;
         it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    // Lines of Fontmap.GS that define a name begin with it: "/Name (file) ;"
    // or "/Alias /Name ;".
    std::ifstream fontmap(resources / "Init" / "Fontmap.GS");
    for (std::string line; std::getline(fontmap, line);) {
        if (line.size() > 1 && line[0] == '/') {
            const size_t end = line.find_first_of(" \t/(<[{", 1);
            names.insert(line.substr(1, end == std::string::npos ? end : end - 1));
        }
    }
    return names;
}

bool fontMapEntries(const std::string& fontsFolder, const std::set<std::string>& carried,
                    std::string* entries) {
    const Fontconfig& library = fontconfig();
    if (!library.ok()) {
        return false;
    }
    const FolderFonts folder(library, fontsFolder);
    const FcFontSet* set = folder.fonts();
    if (set == nullptr) {
        return false;
    }
    std::map<std::string, std::string> files; // by name
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        int index = 0;
        if (library.getInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0) {
            continue;
        }
        const std::string name = stringOf(library, font, FC_POSTSCRIPT_NAME);
        const std::string file = stringOf(library, font, FC_FILE);
        if (!plainName(name) || !plainPath(file) || carried.count(name) != 0) {
            continue;
        }
        auto [at, added] = files.emplace(name, file);
        if (!added && file < at->second) {
            at->second = file;
        }
    }
    entries->clear();
    for (const auto& [name, file] : files) {
        *entries += "/" + name + " (" + file + ") ;\n";
    }
    return true;
}

std::vector<std::string> fontMapFiles(const std::string& path) {
    std::vector<std::string> files;
    std::ifstream map(path);
    for (std::string line; std::getline(map, line);) {
        const size_t open = line.find(" (");
        const size_t close = line.rfind(") ;");
        if (line.size() > 1 && line[0] == '/' && open != std::string::npos &&
            close != std::string::npos && close > open + 2) {
            files.push_back(line.substr(open + 2, close - open - 2));
        }
    }
    return files;
}
