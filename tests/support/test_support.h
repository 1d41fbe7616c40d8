// SPDX-License-Identifier: AGPL-3.0-or-later
// Helpers shared by the tests: scratch folders, files, running tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A fresh folder under the temporary folder, removed with its content when
// the object goes away.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

Bytes readFile(const std::string& path);
// The file's bytes as a string (PDF text, PostScript).
std::string readTextFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
Bytes bytesOf(const std::string& text);
// The bytes that the pairs of hexadecimal digits spell (a lone last digit
// is passed over).
Bytes hexBytes(const std::string& hex);

// Runs a shell command; gives its exit status and, when wanted, its
// standard output.
int runCommand(const std::string& command, std::string* output = nullptr);

// True when the program is on PATH.
bool haveProgram(const std::string& name);

// True when the tests run as root with setpriv and the user nobody can run
// the built command (a checkout below a folder of mode 0700 keeps it out;
// the installed-prefix test covers that user then).
bool canRunAsNobody();

// Runs body in a child process, as the user nobody when the tests run as
// root (as the tests' own user otherwise), and gives what body gave back
// ("cannot become nobody" when the change fails). What the child changes
// of its process (umask, environment, streams) stays in it.
std::string reportAsUnprivileged(const std::function<std::string()>& body);

// The build's bin folder (test programs run from it) and the source tree.
std::string buildBinFolder();
std::string sourceFolder();

// Little-endian field access on raw record bytes.
void putU32(uint8_t* at, uint32_t value);
uint32_t getU32(const uint8_t* at);

} // namespace testsupport
