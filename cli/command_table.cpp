#include "cli/commands.h"

#include <cstdio>

namespace {
constexpr CommandEntry kCommands[] = {
    {"identify", runIdentify}, {"dsc", runDsc},       {"info", runInfo},     {"render", runRender},
    {"save", runSave},         {"delete", runDelete}, {"repair", runRepair},
};
} // namespace

std::span<const CommandEntry> commandTable() {
    return kCommands;
}

void reportFileError(const char* file, const char* message) {
    std::fprintf(stderr, "pdffilter: %s: %s\n", file, message);
}

std::string diskFileName(const char* name) {
    const std::string given = name;
    if (given.find_first_of("/:\\") != std::string::npos) {
        return given;
    }
    return "./" + given;
}
