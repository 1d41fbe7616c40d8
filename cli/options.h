// SPDX-License-Identifier: AGPL-3.0-or-later
// Option parsing shared by the subcommands: one getopt_long loop with the
// common options (-h/--help, -q/--quiet, -v/--verbose), one number syntax
// (plain decimal, range-checked; "0100" is one hundred) and the three
// sources of a password (the argument, a file, an environment variable).
#pragma once

#include "host/page_fit.h"

#include <getopt.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What the subcommand's table says about itself.
struct CommandSyntax {
    const char* name;  // "save": messages start "pdffilter save: "
    const char* usage; // the whole help text, shown by --help on stdout
    // The subcommand's own options; the common ones are added to them.
    std::span<const option> options;
    // Its short options in getopt's form ("o:"), beside -h, -q and -v.
    const char* shortOptions = "";
};

enum class ParseOutcome { Run, Help, UsageError };

// Handles one of the subcommand's options: key is the option's val, value
// its argument (or null). Gives an empty string, or the message of a usage
// error ("--dpi needs a number from 1 to 65535").
using OptionHandler = std::function<std::string(int key, const char* value)>;

// Runs getopt_long over the arguments after the subcommand's name. Options
// and operands may come in any order, "--opt=value" and "--opt value" both
// work, and "--" ends the options. Operands are collected in order. On a
// usage error the message (naming an unknown option) and a pointer to
// --help go to stderr. Help goes to stdout.
[[nodiscard]] ParseOutcome parseOptions(int argc, char** argv, const CommandSyntax& syntax,
                                        const OptionHandler& handle,
                                        std::vector<const char*>& operands);

// A usage error found after the options were read ("no file given"): the
// message and the pointer to --help on stderr, as parseOptions reports its
// own. Gives the exit status of a usage error.
int reportUsageError(const char* command, const std::string& message);

// Exit status for an outcome other than Run: 0 for help, 2 for a usage error.
[[nodiscard]] int exitStatusOf(ParseOutcome outcome);

// The resolution info and render take without --dpi, in dots per inch.
inline constexpr int32_t kDefaultResolution = 150;
inline constexpr int32_t kMaxResolution = 65535;

// Decimal digits, nothing else around them ("+5", " 5", "0x10" are refused;
// "0100" is one hundred), within [low, high]; a minus sign only where low
// allows negative numbers.
[[nodiscard]] bool parseInteger(std::string_view text, int64_t low, int64_t high, int32_t& value);

// Decimal number with an optional fraction ("210", "8.5"), within [low, high].
using host::parseDecimal;

// "--dpi X[xY]": one resolution for both directions, or two, each from 1
// to kMaxResolution. Gives an empty string or the usage message naming
// option.
[[nodiscard]] std::string parseResolution(const char* option, std::string_view text,
                                          int32_t& xResolution, int32_t& yResolution);

// "--quality needs a whole number from 1 to 100" for messages.
[[nodiscard]] std::string rangeMessage(const char* option, int64_t low, int64_t high);

// The three ways to give a password. Each fills password and gives an empty
// string, or a message for the user.
[[nodiscard]] std::string passwordFromFile(const char* path, std::string& password);
[[nodiscard]] std::string passwordFromEnvironment(const char* name, std::string& password);

// Long option entries for a password option family: --NAME, --NAME-file,
// --NAME-env with the keys key, key + 1, key + 2.
struct PasswordOption {
    std::string* target;
    int key; // --NAME; key + 1 is --NAME-file, key + 2 is --NAME-env
};

// Handles a key of one of the families; gives true when it was one of
// theirs, with message set to an empty string or a usage error.
[[nodiscard]] bool handlePasswordOption(std::span<const PasswordOption> families, int key,
                                        const char* value, std::string& message);

} // namespace cli
