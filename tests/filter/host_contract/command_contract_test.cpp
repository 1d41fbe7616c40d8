// SPDX-License-Identifier: AGPL-3.0-or-later
// The command's answers at the edges of its process: standard output that
// cannot be written fails the command, a folder given as a file is named
// so, and a write stopped by the file size limit says so.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// Runs the built pdffilter program through a shell and checks its exit status and the words it
// prints. The fixture prepares a PDF made by the program and a PostScript file written by hand;
// each test appends arguments and redirections to the string returned here, which therefore ends
// in a blank. Paths stand in single quotes so that the shell keeps them whole.
std::string pdffilter() {
    return "'" + buildBinFolder() + "/pdffilter' ";
}

class CommandContract : public ::testing::Test {
  protected:
    void SetUp() override {
        pdf_ = folder_.file("page.pdf");
        // A one-page PDF written by the command itself.
        const std::string image = folder_.file("page.pgm");
        writeFile(image, "P5\n4 4\n255\n" + std::string(16, '\x80'));
        // A failed assertion in SetUp keeps the test body from running, so no test works on a PDF
        // that was not made.
        ASSERT_EQ(runCommand(pdffilter() + "save -q '" + image + "' -o '" + pdf_ + "'"), 0);
        ps_ = folder_.file("page.ps");
        writeFile(ps_, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n%%Pages: 1\n%%EndComments\n"
                       "showpage\n%%EOF\n");
    }
    ScratchFolder folder_;
    std::string pdf_;
    std::string ps_;
};

TEST_F(CommandContract, AFullStandardOutputFailsTheCommand) {
    for (const std::string& arguments :
         {"info '" + pdf_ + "'", "info --json '" + pdf_ + "'", "identify '" + pdf_ + "'",
          "dsc '" + ps_ + "'", std::string("--help"), std::string("render --help")}) {
        SCOPED_TRACE(arguments);
        std::string output;
        // The order of the redirections matters: standard error first goes where the output is
        // captured, then standard output alone goes to /dev/full, where writes fail with ENOSPC.
        // The other way round the message would be lost too.
        EXPECT_EQ(runCommand(pdffilter() + arguments + " 2>&1 >/dev/full", &output), 1);
        EXPECT_NE(output.find("cannot write standard output: No space left on device"),
                  std::string::npos)
            << output;
        // The same arguments with a writable output must succeed, so the failure above comes from
        // the output and not from the arguments.
        EXPECT_EQ(runCommand(pdffilter() + arguments + " >/dev/null 2>&1"), 0);
    }
}

TEST_F(CommandContract, AFolderIsNamedAFolder) {
    const std::string folder = folder_.path().string();
    for (const std::string& arguments :
         {"info '" + folder + "'", "identify '" + folder + "'",
          "render '" + folder + "' -o '" + folder_.file("out.png") + "'"}) {
        SCOPED_TRACE(arguments);
        std::string output;
        EXPECT_EQ(runCommand(pdffilter() + arguments + " 2>&1", &output), 1);
        EXPECT_NE(output.find(folder + ": is a folder"), std::string::npos) << output;
    }
}

TEST_F(CommandContract, TheFileSizeLimitIsNamed) {
    const std::string image = folder_.file("large.pgm");
    writeFile(image, "P5\n200 200\n255\n" + std::string(40000, '\x40'));
    std::string output;
    // The limit holds for this shell and the command it starts, not for the test process. Without
    // compression the 200 * 200 = 40000 bytes of samples exceed 8 blocks; an even grey image could
    // shrink below the limit.
    EXPECT_EQ(runCommand("ulimit -f 8 && " + pdffilter() + "save '" + image +
                             "' --compress none -o '" + folder_.file("large.pdf") + "' 2>&1",
                         &output),
              1);
    EXPECT_NE(output.find("file size limit (ulimit -f) of "), std::string::npos) << output;
    EXPECT_EQ(output.find("disk full"), std::string::npos) << output;
}

} // namespace
