/*
 * Holds the fixed table that pairs subcommand names with their run functions, and turns a bare
 * file name such as a.pdf into ./a.pdf, leaving names with a separator unchanged.
 */
#include "cli/commands.h"

#include "cli/messages.h"

namespace {
constexpr CommandEntry kCommands[] = {
    {"identify", runIdentify}, {"dsc", runDsc},       {"info", runInfo},     {"render", runRender},
    {"save", runSave},         {"delete", runDelete}, {"repair", runRepair},
};
} // namespace

std::span<const CommandEntry> commandTable() {
    return kCommands;
}

std::string diskFileName(const char* name) {
    const std::string given = name;
    if (given.find_first_of("/:\\") != std::string::npos) {
        return given;
    }
    return "./" + given;
}
