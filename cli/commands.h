// SPDX-License-Identifier: AGPL-3.0-or-later
// The subcommands of pdffilter. Each takes the arguments after its name and
// gives the exit status.
#pragma once

#include <span>
#include <string>

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CommandEntry {
    const char* name;
    int (*run)(int argc, char** argv);
};

// All subcommands, in the order the help lists them.
std::span<const CommandEntry> commandTable();

int runIdentify(int argc, char** argv);
int runDsc(int argc, char** argv);
int runInfo(int argc, char** argv);
int runRender(int argc, char** argv);
int runSave(int argc, char** argv);
int runDelete(int argc, char** argv);
int runRepair(int argc, char** argv);

// The name to hand the filter for a file on disk. A bare name (no "/",
// ":" or "\\") means input that the kernel redirects, which the filter
// copies to a temporary file before outside readers open it; the command's
// files are on disk, so a bare name gets "./" in front.
std::string diskFileName(const char* name);
