// SPDX-License-Identifier: AGPL-3.0-or-later
#include "support/test_support.h"

#include <grp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace testsupport {

// Gives the tests their scratch folders, whole-file reads and writes, shell commands and a child
// process that can give up root. The program checks are built on runCommand, and canRunAsNobody
// looks for the command in the folder that buildBinFolder gives. File reads report no failure,
// runCommand answers -1 and reportAsUnprivileged a short text, while a scratch folder that cannot
// be made throws.
ScratchFolder::ScratchFolder() {
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate =
            base / ("pdffilter-test-" + std::to_string(getpid()) + "-" + std::to_string(device()));
        // False means that the folder was there already, so another run's folder is never taken
        // over and the loop draws a new number. Other errors throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives empty bytes, just as an empty file does.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readTextFile(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, bytesOf(text));
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes hexBytes(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        // "0aff" gives 0x0a, 0xff. A pair that starts with no hexadecimal digit makes std::stoi
        // throw.
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    // Read to the end even when no output is wanted, so that the command is not stopped by a full
    // or closed pipe. Text is appended; what the string held before stays.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        if (output != nullptr) {
            output->append(buffer.data(), n);
        }
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name) {
    return runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool canRunAsNobody() {
    return geteuid() == 0 && haveProgram("setpriv") &&
           runCommand("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" +
                      buildBinFolder() + "/pdffilter' 2>/dev/null") == 0;
}

std::string reportAsUnprivileged(const std::function<std::string()>& body) {
    constexpr uid_t kNobody = 65534;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return "no child";
    }
    if (child == 0) {
        close(pipeEnds[0]);
        std::string report;
        // Groups go first: once the user ID is given up, the process may no longer change them.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0)) {
            report = "cannot become nobody";
        } else {
            report = body();
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = write(pipeEnds[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    // While the parent holds this end open, its read below would never see the end of the report.
    close(pipeEnds[1]);
    std::string report;
    char piece[512];
    for (ssize_t n; (n = read(pipeEnds[0], piece, sizeof piece)) > 0;) {
        report.append(piece, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading, since a report larger than the pipe holds would block the child
    // forever.
    waitpid(child, &status, 0);
    return report;
}

std::string buildBinFolder() {
    if (const char* build = std::getenv("PDFFILTER_BUILD")) {
        return std::string(build) + "/bin";
    }
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no terminating zero, so the length comes from n; a failure gives an empty
    // folder name.
    std::string full(path, n > 0 ? static_cast<size_t>(n) : 0);
    return full.substr(0, full.rfind('/'));
}

std::string sourceFolder() {
    const char* source = std::getenv("PDFFILTER_SOURCE");
    return source != nullptr ? source : ".";
}

void putU32(uint8_t* at, uint32_t value) {
    at[0] = value & 0xff;
    at[1] = (value >> 8) & 0xff;
    at[2] = (value >> 16) & 0xff;
    at[3] = (value >> 24) & 0xff;
}

uint32_t getU32(const uint8_t* at) {
    // The casts come before the shifts: a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

} // namespace testsupport
