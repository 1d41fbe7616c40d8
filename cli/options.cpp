// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/options.h"

#include "cli/commands.h"
#include "cli/messages.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cli {

namespace {

// These values share one number space with the subcommand's own options and are tested before its
// handler is called. A subcommand option with the value h, q or v would therefore not reach that
// handler.
constexpr int kKeyHelp = 'h';
constexpr int kKeyQuiet = 'q';
constexpr int kKeyVerbose = 'v';

constexpr option kCommonOptions[] = {
    {"help", no_argument, nullptr, kKeyHelp},
    {"quiet", no_argument, nullptr, kKeyQuiet},
    {"verbose", no_argument, nullptr, kKeyVerbose},
};

// The option as the user wrote it, for messages: "--dpi" or "-o".
std::string spelled(const char* argument) {
    std::string text = argument == nullptr ? "" : argument;
    const size_t equals = text.find('=');
    // "--dpi=300" is cut to "--dpi"; a short option is kept whole, even if it contains an equals
    // sign.
    if (text.rfind("--", 0) == 0 && equals != std::string::npos) {
        text.resize(equals);
    }
    return text;
}

void usageError(const CommandSyntax& syntax, const std::string& message) {
    (void)reportUsageError(syntax.name, message);
}

// getopt_long takes unique abbreviations; an abbreviation of several
// options is refused like an unknown one, so the message names them.
std::string unknownOption(const std::vector<option>& table, const std::string& name) {
    if (name.rfind("--", 0) != 0) {
        return "unknown option " + name;
    }
    const std::string prefix = name.substr(2);
    std::string candidates;
    for (const option& entry : table) {
        // The closing row of the table has a null name and must be skipped. The table includes the
        // common options, so they count as candidates too.
        if (entry.name != nullptr && std::string_view(entry.name).rfind(prefix, 0) == 0) {
            candidates += (candidates.empty() ? "--" : ", --") + std::string(entry.name);
        }
    }
    // A comma appears once a second candidate has been joined, so it serves as the test for more
    // than one: "--p" with page and password in the table gives "--page, --password".
    if (candidates.find(',') != std::string::npos) {
        return "ambiguous option " + name + " (" + candidates + ")";
    }
    return "unknown option " + name;
}

} // namespace

ParseOutcome parseOptions(int argc, char** argv, const CommandSyntax& syntax,
                          const OptionHandler& handle, std::vector<const char*>& operands) {
    std::vector<option> table(syntax.options.begin(), syntax.options.end());
    table.insert(table.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
    // getopt_long finds the end of the table by this all-zero row.
    table.push_back(option{nullptr, 0, nullptr, 0});
    // A leading ':' makes getopt report a missing argument as ':' and keeps
    // it quiet, so that the messages are ours.
    const std::string shortOptions = std::string(":hqv") + syntax.shortOptions;

    // getopt_long wants the program's name first.
    std::string programName = std::string("pdffilter ") + syntax.name;
    // getopt reorders the array it is given, moving operands behind the options. Working on a copy
    // leaves the caller's argv in its order.
    std::vector<char*> arguments;
    arguments.push_back(programName.data());
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    // The closing null is not counted as an argument.
    const int count = static_cast<int>(arguments.size()) - 1;

    opterr = 0;
    optind = 0; // 0 starts glibc's getopt afresh
    for (;;) {
        const int key =
            getopt_long(count, arguments.data(), shortOptions.c_str(), table.data(), nullptr);
        if (key == -1) {
            break;
        }
        // The argument that held the option, as getopt leaves it.
        const char* written = arguments[static_cast<size_t>(optind) - 1];
        if (key == '?') {
            // In a cluster such as -qx the argument does not tell which letter was refused, but
            // optopt does. It is 0 for an unknown long option, whose name is then taken from the
            // argument.
            const std::string name =
                optopt != 0 ? std::string("-") + static_cast<char>(optopt) : spelled(written);
            usageError(syntax, unknownOption(table, name));
            return ParseOutcome::UsageError;
        }
        if (key == ':') {
            // For a long option optopt holds its val, which may be no character at all. The range
            // test must come before isalpha, whose behaviour is undefined for values outside
            // unsigned char other than EOF.
            const std::string name = optopt != 0 && optopt < 256 && std::isalpha(optopt)
                                         ? std::string("-") + static_cast<char>(optopt)
                                         : spelled(written);
            usageError(syntax, name + " needs a value");
            return ParseOutcome::UsageError;
        }
        // Help ends the parsing at once: mistakes further right go unreported, while options to
        // the left have already been handled.
        if (key == kKeyHelp) {
            std::fputs(syntax.usage, stdout);
            return ParseOutcome::Help;
        }
        if (key == kKeyQuiet) {
            setVerbosity(Verbosity::Quiet);
            continue;
        }
        if (key == kKeyVerbose) {
            setVerbosity(Verbosity::Verbose);
            continue;
        }
        // The handler stores values as it goes, so a later usage error leaves the earlier ones
        // set.
        const std::string message = handle(key, optarg);
        if (!message.empty()) {
            usageError(syntax, message);
            return ParseOutcome::UsageError;
        }
    }
    for (int i = optind; i < count; ++i) {
        // The pointers are those of the caller's argv, so they remain valid after the local vector
        // is gone.
        operands.push_back(arguments[static_cast<size_t>(i)]);
    }
    return ParseOutcome::Run;
}

int reportUsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "pdffilter %s: %s\n(pdffilter %s --help shows the options)\n", command,
                 message.c_str(), command);
    // Returned so that a command can report and leave in one statement.
    return kExitUsage;
}

int exitStatusOf(ParseOutcome outcome) {
    // Run would also give the usage status, so the caller must deal with it beforehand.
    return outcome == ParseOutcome::Help ? kExitSuccess : kExitUsage;
}

bool parseInteger(std::string_view text, int64_t low, int64_t high, int32_t& value) {
    int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number, 10);
    // from_chars stops at the first character that does not fit, so "12x" is caught by at != end,
    // and a number too long for 64 bits by error. On refusal value is left as it was.
    if (text.empty() || error != std::errc() || at != end || number < low || number > high) {
        return false;
    }
    // The cast keeps the number intact only if low and high themselves lie within int32_t.
    value = static_cast<int32_t>(number);
    return true;
}

std::string parseResolution(const char* option, std::string_view text, int32_t& xResolution,
                            int32_t& yResolution) {
    const size_t cross = text.find('x');
    const std::string_view first = text.substr(0, cross);
    // "300" gives 300 for both directions and "300x600" one for each. In "300x" the second part is
    // empty, and in "300x600x2" it is "600x2"; parseInteger refuses both.
    const std::string_view second =
        cross == std::string_view::npos ? first : text.substr(cross + 1);
    // The parts are stored one after the other, so "300x0" sets xResolution before the message is
    // given.
    if (!parseInteger(first, 1, kMaxResolution, xResolution) ||
        !parseInteger(second, 1, kMaxResolution, yResolution)) {
        return std::string(option) + " needs X or XxY, whole numbers from 1 to " +
               std::to_string(kMaxResolution);
    }
    return {};
}

std::string rangeMessage(const char* option, int64_t low, int64_t high) {
    return std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
           std::to_string(high);
}

std::string passwordFromFile(const char* path, std::string& password) {
    // A failed stream open need not set errno. Clearing it keeps a stale reason out of the
    // message, and ENOENT stands in when none was set.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::string("cannot read the password file ") + path + ": " +
               std::strerror(errno != 0 ? errno : ENOENT);
    }
    // The first line, without its line end.
    std::getline(in, password);
    // getline removes the LF but leaves the CR of a CRLF line end, which would otherwise become
    // part of the password. An empty file gives an empty password and no message.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return {};
}

std::string passwordFromEnvironment(const char* name, std::string& password) {
    const char* value = std::getenv(name);
    // Null means the variable is not set; one that is set but empty is accepted as an empty
    // password.
    if (value == nullptr) {
        return std::string("the environment variable ") + name + " is not set";
    }
    // Copied, because later changes to the environment may alter the storage getenv points to.
    password = value;
    return {};
}

bool handlePasswordOption(std::span<const PasswordOption> families, int key, const char* value,
                          std::string& message) {
    // Each family occupies three consecutive keys, so the base keys must lie at least three apart:
    // with key 300, values 300 to 302 belong to it.
    for (const PasswordOption& family : families) {
        if (key == family.key) {
            *family.target = value;
            message.clear();
            return true;
        }
        if (key == family.key + 1) {
            message = passwordFromFile(value, *family.target);
            // True says that the key was recognised, even if reading the password failed; the
            // caller has to look at message as well.
            return true;
        }
        if (key == family.key + 2) {
            message = passwordFromEnvironment(value, *family.target);
            return true;
        }
    }
    // message is left untouched here, so its content means nothing after false.
    return false;
}

} // namespace cli
