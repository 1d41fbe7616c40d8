// The subcommands of pdffilter. Each takes the arguments after its name and
// gives the exit status.
#pragma once

#include <span>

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

// "pdffilter: FILE: message" on stderr.
void reportFileError(const char* file, const char* message);
