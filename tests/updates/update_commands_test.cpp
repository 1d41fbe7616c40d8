// pdffilter save with --append, --insert N, --replace N and several images,
// and pdffilter delete: the pages end up where the options say (told apart
// by their sizes, read back by pdfinfo), refusals report the filter's code,
// and a long batch shows a progress line only on a terminal.
#include "filter/abi/kernel_services.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/images/image_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Runs the built pdffilter command through the shell and checks its exit status, its messages and
// the PDF it leaves. The tests share a fixture that gives each of them a fresh scratch folder and
// makes the input images in it. Within a test the commands work on one PDF in turn, so each
// expected page list builds on the steps before it, and moving or dropping a step changes the
// later ones.
std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

// An image whose width names it.
std::string makeImage(const ScratchFolder& folder, int32_t width) {
    KernelBitmap bitmap{};
    EXPECT_EQ(kernelBitmapCreate(&bitmap, width, 8, 24, 1), kResultOk);
    // The width is in the file name too, so asking for the same width again rewrites the same
    // file.
    const std::string path = folder.file("w" + std::to_string(width) + ".png");
    EXPECT_EQ(kernelImageWrite(path.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    return path;
}

// The page widths pdfinfo reports, in page order.
std::vector<int> widths(const std::string& pdf, const std::string& password = "") {
    std::string out;
    const std::string upw = password.empty() ? "" : " -upw " + password;
    // With a page range pdfinfo prints a size line for each page; 999 is simply more pages than
    // these tests make.
    EXPECT_EQ(runCommand("pdfinfo" + upw + " -f 1 -l 999 '" + pdf + "' 2>/dev/null", &out), 0);
    std::vector<int> found;
    for (size_t at = out.find(" size: "); at != std::string::npos;
         at = out.find(" size: ", at + 1)) {
        // Only lines that begin with "Page " count, which leaves out the "File size:" line. On the
        // first line rfind finds no newline, and npos + 1 wraps to 0, the start of the text.
        if (out.compare(out.rfind('\n', at) + 1, 5, "Page ") == 0) {
            // Skips the 7 characters of " size: "; std::stoi passes over blanks and stops after
            // the whole number, so "Page 1 size: 11 x 8 pts" gives 11.
            found.push_back(std::stoi(out.substr(at + 7)));
        }
    }
    return found;
}

class UpdateCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("pdfinfo") || !haveProgram("qpdf")) {
            // A skip in SetUp keeps the test body from running at all.
            GTEST_SKIP() << "pdfinfo or qpdf missing";
        }
    }
    std::string image(int32_t width) { return makeImage(folder, width); }
    ScratchFolder folder;
};

TEST_F(UpdateCommands, PagesGoWhereTheOptionsSay) {
    const std::string pdf = folder.file("out.pdf");
    const std::string save = pdffilter() + " save ";
    ASSERT_EQ(runCommand(save + image(11) + " " + image(12) + " " + image(13) + " -o " + pdf), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 12, 13}));
    ASSERT_EQ(runCommand(save + image(14) + " " + image(15) + " -o " + pdf + " --append"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 12, 13, 14, 15}));
    // The new pages go in before page 2 and keep their order: 11, then 16 and 17, then the old
    // page 12.
    ASSERT_EQ(runCommand(save + image(16) + " " + image(17) + " -o " + pdf + " --insert 2"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 16, 17, 12, 13, 14, 15}));
    // Seven pages are there now, so this swaps the last one, 15, for 18.
    ASSERT_EQ(runCommand(save + image(18) + " -o " + pdf + " --replace 7"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 16, 17, 12, 13, 14, 18}));
    // Takes away 11. The next command's 99 is past the end and takes away 18, which leaves five
    // pages.
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 1"), 0);
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 99"), 0); // the last
    EXPECT_EQ(widths(pdf), (std::vector<int>{16, 17, 12, 13, 14}));
    std::string out;
    EXPECT_EQ(runCommand("qpdf --check " + pdf + " 2>&1", &out), 0) << out;

    // Refusals name the code and leave the file alone.
    const Bytes before = readFile(pdf);
    // Page 6 is one past the five that are left. Unlike delete, replace does not fall back to the
    // last page. Exit status 1 goes with a refusal that reports a code.
    EXPECT_EQ(runCommand(save + image(19) + " -o " + pdf + " --replace 6 2>&1", &out), 1);
    EXPECT_NE(out.find("(-13)"), std::string::npos) << out;
    // The file was saved without passwords, and an append that brings a user password is refused.
    EXPECT_EQ(
        runCommand(save + image(19) + " -o " + pdf + " --append --user-password x 2>&1", &out), 1);
    EXPECT_NE(out.find("(-13)"), std::string::npos) << out;
    EXPECT_EQ(readFile(pdf), before);
    // Exit status 2 is for options that cannot be used as given: delete without a page, and an
    // insert position of 0, as pages count from 1.
    EXPECT_EQ(runCommand(pdffilter() + " delete " + pdf + " 2>/dev/null"), 2);
    EXPECT_EQ(runCommand(save + image(19) + " -o " + pdf + " --insert 0 2>/dev/null"), 2);
    const std::string missing = folder.file("missing.pdf");
    EXPECT_EQ(runCommand(pdffilter() + " delete " + missing + " --page 1 2>&1", &out), 1);
    EXPECT_NE(out.find("(-14)"), std::string::npos) << out;
    // The refused delete must not leave a new file behind either.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(UpdateCommands, EncryptedFilesTakeTheirPasswords) {
    const std::string pdf = folder.file("enc.pdf");
    const std::string save = pdffilter() + " save ";
    ASSERT_EQ(runCommand(save + image(11) + " " + image(12) + " -o " + pdf +
                         " --user-password u --owner-password o --key 128"),
              0);
    std::string out;
    // No password is given for the encrypted file, so the append is refused with a code of its
    // own.
    EXPECT_EQ(runCommand(save + image(13) + " -o " + pdf + " --append 2>&1", &out), 1);
    EXPECT_NE(out.find("(-721)"), std::string::npos) << out;
    EXPECT_EQ(
        runCommand(save + image(13) + " -o " + pdf + " --append --owner-password o --key 40 2>&1",
                   &out),
        1);
    EXPECT_NE(out.find("(-722)"), std::string::npos) << out; // a revision-2 file is asked for
    // The owner password alone is enough here, with no --key. Page 13 goes in front, giving 13,
    // 11, 12, and the delete of page 2 then takes 11 away.
    ASSERT_EQ(runCommand(save + image(13) + " -o " + pdf + " --insert 1 --owner-password o"), 0);
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 2"), 0);
    // Reading the sizes needs only the user password set by the first save.
    EXPECT_EQ(widths(pdf, "u"), (std::vector<int>{13, 12}));
    EXPECT_EQ(runCommand("qpdf --password=u --check " + pdf + " 2>&1", &out), 0) << out;
}

TEST_F(UpdateCommands, ProgressLineOnlyOnATerminal) {
    std::string images;
    for (int32_t width = 1; width <= 12; ++width) {
        images += " " + image(width);
    }
    const std::string pdf = folder.file("batch.pdf");
    std::string out;
    // runCommand reads through a pipe, so the command has no terminal for its output; 2>&1 makes
    // sure that a progress line on either stream would be caught.
    ASSERT_EQ(runCommand(pdffilter() + " save" + images + " -o " + pdf + " 2>&1", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(widths(pdf).size(), 12u);
    if (!haveProgram("script")) {
        // The checks above have already run by now; only the terminal half is left out.
        GTEST_SKIP() << "script missing";
    }
    // script runs the command on a pseudo-terminal. Its -e hands on the command's exit status,
    // without which the check for 0 would say nothing about the save, and /dev/null takes the
    // recording.
    ASSERT_EQ(runCommand("script -qec \"" + pdffilter() + " save" + images + " -o " + pdf +
                             "\" /dev/null",
                         &out),
              0);
    // out was empty after the first run, so this text can only come from the run on the terminal.
    EXPECT_NE(out.find("page 12 of 12"), std::string::npos) << out;
}

} // namespace
