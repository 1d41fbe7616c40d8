// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/commands.h"

#include "cli/messages.h"
#include "host/document.h"

namespace {
// Pairs each subcommand's name with the function that runs it. commandTable gives a view of this
// static array, so callers may keep the span.
constexpr CommandEntry kCommands[] = {
    {"identify", runIdentify}, {"dsc", runDsc},       {"info", runInfo},     {"render", runRender},
    {"save", runSave},         {"delete", runDelete}, {"repair", runRepair},
};
} // namespace

std::span<const CommandEntry> commandTable() {
    return kCommands;
}

std::string diskFileName(const char* name) {
    return host::diskFileName(name);
}
