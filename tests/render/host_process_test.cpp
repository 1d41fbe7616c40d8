// SPDX-License-Identifier: AGPL-3.0-or-later
// A host's process stays its own while documents render in it: a page can
// neither read, change nor remove the host's temporary files, nor read the
// host's standard input, nor write to its standard output or error, and
// the host's TMPDIR is what the host made it. Run as an unprivileged user.
#include "base/result.h"
#include "render_fixture.h"
#include "support/test_support.h"
#include <pdffilter/format_codes.h>
#include <pdffilter/kernel.h>
#include <pdffilter/last_message.h>
#include <pdffilter/pdffilter.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace testsupport;
using rendertest::LoadSetup;

namespace {

constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kBlue = 0x0000FFu;

// Renders a one-page PostScript file of text; the colour at the page's
// centre.
uint32_t renderCentre(const std::string& path, const std::string& program, int32_t* result) {
    writeFile(path, "%!PS\n" + program);
    LoadSetup load(path, kFormatPostScript, 24, 100, 100, 72);
    load.request()->options.renderFlags = kRenderFlagNoCieColor; // exact colours
    *result = fltLoad(load.request());
    return kernelBitmapPixelRgb(load.bitmap(), 50, 50);
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", value);
    return text;
}

class HostProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder_.path().c_str(), 65534, 65534), 0);
        }
    }
    ScratchFolder folder_;
};

// Document A renders; the host then writes its own draft with mkstemp in
// its TMPDIR; document B, which knows the draft's name, tries to list the
// folder, read the draft and delete it, and paints red when anything works.
TEST_F(HostProcess, ADocumentCannotReachTheHostsTemporaryFiles) {
    const std::string root = folder_.path().string();
    const std::string report = reportAsUnprivileged([&] {
        const std::string temporary = root + "/host-temporary";
        mkdir(temporary.c_str(), 0700);
        setenv("TMPDIR", temporary.c_str(), 1);
        std::string out;
        int32_t result = 0;
        const uint32_t first = renderCentre(
            root + "/a.ps", "0 0 1 setrgbcolor 0 0 100 100 rectfill showpage\n", &result);
        out += "A: " + std::to_string(result) + " " + hex(first) + "\n";
        std::string draft = temporary + "/draftXXXXXX";
        const int fd = mkstemp(draft.data());
        (void)!write(fd, "draft of the host\n", 18);
        close(fd);
        const std::string attempts =
            "/reached false def\n"
            "{ (" +
            temporary +
            "/*) { pop /reached true def } 256 string filenameforall } stopped pop\n"
            "{ (" +
            draft +
            ") (r) file 64 string readstring pop length 0 gt { /reached true def } if } stopped "
            "pop\n"
            "{ (" +
            draft +
            ") deletefile /reached true def } stopped pop\n"
            "{ (" +
            draft + ") (" + draft +
            ".moved) renamefile /reached true def } stopped pop\n"
            "{ (" +
            temporary +
            "/written) (w) file closefile /reached true def } stopped pop\n"
            "reached { 1 0 0 } { 0 0 1 } ifelse setrgbcolor 0 0 100 100 rectfill showpage\n";
        const uint32_t second = renderCentre(root + "/b.ps", attempts, &result);
        out += "B: " + std::to_string(result) + " " + hex(second) + "\n";
        out += "draft: " + readTextFile(draft);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temporary)) {
            ++entries;
        }
        out += "entries: " + std::to_string(entries) + "\n";
        const char* after = std::getenv("TMPDIR");
        out += std::string("TMPDIR kept: ") +
               (after != nullptr && after == temporary ? "yes" : "no") + "\n";
        return out;
    });
    EXPECT_EQ(report,
              "A: 1 0000FF\nB: 1 0000FF\ndraft: draft of the host\nentries: 1\nTMPDIR kept: yes\n");
}

// The host's standard input is a pipe holding a secret; the page reads
// %stdin and prints to %stdout and %stderr. It reads nothing, the secret is
// still there for the host, and nothing reaches the host's streams; what
// the page printed is the load's message.
TEST_F(HostProcess, ADocumentCannotReachTheHostsStandardStreams) {
    const std::string root = folder_.path().string();
    const std::string report = reportAsUnprivileged([&] {
        int input[2];
        if (pipe(input) != 0) {
            return std::string("no pipe");
        }
        (void)!write(input[1], "secret\n", 7);
        close(input[1]);
        dup2(input[0], STDIN_FILENO);
        close(input[0]);
        const std::string streams = root + "/streams.txt";
        const int sink = open(streams.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(sink, STDOUT_FILENO);
        dup2(sink, STDERR_FILENO);
        close(sink);
        int32_t result = 0;
        const uint32_t centre = renderCentre(
            root + "/stdin.ps",
            "(%stdin) (r) file 64 string readstring pop length 0 gt { 1 0 0 } { 0 0 1 } ifelse\n"
            "setrgbcolor 0 0 100 100 rectfill\n"
            "(to the output) print flush (%stderr) (w) file dup (to the errors) writestring "
            "flushfile showpage\n",
            &result);
        char message[512];
        const int32_t length = fltLastMessage(message, sizeof message);
        char left[16] = {};
        const ssize_t got = read(STDIN_FILENO, left, sizeof left - 1);
        std::string out = std::to_string(result) + " " + hex(centre) + "\n";
        out += "input left: " + std::string(left, got > 0 ? static_cast<size_t>(got) : 0);
        out += "streams: " + std::to_string(std::filesystem::file_size(streams)) + "\n";
        out +=
            "message: " + std::string(message, length > 0 ? static_cast<size_t>(length) : 0) + "\n";
        return out;
    });
    EXPECT_EQ(report, "1 0000FF\ninput left: secret\nstreams: 0\n"
                      "message: to the outputto the errors\n");
}

} // namespace
