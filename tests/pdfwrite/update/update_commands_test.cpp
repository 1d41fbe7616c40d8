// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter save with --append, --insert N, --replace N and several images,
// and pdffilter delete: the pages end up where the options say (told apart
// by their sizes, read back by pdfinfo), page numbers outside the file are
// refused naming its page count, refusals of the filter show its code with
// -v, and a long batch shows a progress line only on a terminal.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

// An image whose width names it: at 72 dpi, pixels are points.
std::string makeImage(const ScratchFolder& folder, int32_t width) {
    KernelBitmap bitmap{};
    EXPECT_EQ(kernelBitmapCreate(&bitmap, width, 8, 24, 1), kResultOk);
    bitmap.xResolution = 72;
    bitmap.yResolution = 72;
    const std::string path = folder.file("w" + std::to_string(width) + ".png");
    EXPECT_EQ(kernelImageWrite(path.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    return path;
}

// The page widths pdfinfo reports, in page order.
std::vector<int> widths(const std::string& pdf, const std::string& password = "") {
    std::string out;
    const std::string upw = password.empty() ? "" : " -upw " + password;
    EXPECT_EQ(runCommand("pdfinfo" + upw + " -f 1 -l 999 '" + pdf + "' 2>/dev/null", &out), 0);
    std::vector<int> found;
    for (size_t at = out.find(" size: "); at != std::string::npos;
         at = out.find(" size: ", at + 1)) {
        if (out.compare(out.rfind('\n', at) + 1, 5, "Page ") == 0) {
            found.push_back(std::stoi(out.substr(at + 7)));
        }
    }
    return found;
}

class UpdateCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveProgram("pdfinfo") || !haveProgram("qpdf")) {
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
    ASSERT_EQ(runCommand(save + image(16) + " " + image(17) + " -o " + pdf + " --insert 2"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 16, 17, 12, 13, 14, 15}));
    ASSERT_EQ(runCommand(save + image(18) + " -o " + pdf + " --replace 7"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{11, 16, 17, 12, 13, 14, 18}));
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 1"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{16, 17, 12, 13, 14, 18}));
    // Ranges go from the highest page down, so each number means the page
    // it meant before the first deletion.
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --pages 2,4-"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{16, 12}));
    std::string out;
    EXPECT_EQ(runCommand("qpdf --check " + pdf + " 2>&1", &out), 0) << out;

    // Refusals leave the file alone.
    const Bytes before = readFile(pdf);
    struct Refusal {
        std::string arguments;
        int status;
        const char* message;
    } refusals[] = {
        // The entry point takes page 99 as the last page: the command asks first.
        {"delete " + pdf + " --page 99", 1, "there is no page 99: the file has 2 pages"},
        {"delete " + pdf + " --page 0", 1, "there is no page 0: the file has 2 pages"},
        {"delete " + pdf + " --pages 1-2", 1, "a file keeps at least one page"},
        {"delete " + pdf + " --pages 1-x", 2, "'1-x' is not a page"},
        {"delete " + pdf, 2, "give one file and --page"},
        {"save " + image(19) + " -o " + pdf + " --replace 2 " + image(20), 1,
         "cannot replace pages 2 to 3: the file has 2 pages"},
        {"save " + image(19) + " -o " + pdf + " --replace 3", 1,
         "cannot replace page 3: the file has 2 pages"},
        {"save " + image(19) + " -o " + pdf + " --insert 4", 1,
         "cannot insert before page 4: the file has 2 pages"},
        {"save " + image(19) + " -o " + pdf + " --insert 0", 2, "--insert needs a whole number"},
        {"-v save " + image(19) + " -o " + pdf + " --append --user-password x", 1,
         "(fltSave gave -13)"},
        {"delete " + folder.file("missing.pdf") + " --page 1", 1, "No such file or directory"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(runCommand(pdffilter() + " " + r.arguments + " 2>&1", &out), r.status)
            << r.arguments;
        EXPECT_NE(out.find(r.message), std::string::npos) << r.arguments << ": " << out;
    }
    EXPECT_EQ(readFile(pdf), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing.pdf")));
    // Inserting before the page after the last is appending.
    ASSERT_EQ(runCommand(pdffilter() + " save " + image(21) + " -o " + pdf + " --insert 3"), 0);
    EXPECT_EQ(widths(pdf), (std::vector<int>{16, 12, 21}));
}

TEST_F(UpdateCommands, EncryptedFilesTakeTheirPasswords) {
    const std::string pdf = folder.file("enc.pdf");
    const std::string save = pdffilter() + " save ";
    ASSERT_EQ(runCommand(save + image(11) + " " + image(12) + " -o " + pdf +
                         " --user-password u --owner-password o --key 128"),
              0);
    std::string out;
    EXPECT_EQ(runCommand(save + image(13) + " -o " + pdf + " --append 2>&1", &out), 1);
    EXPECT_NE(out.find("the file is encrypted: give its password"), std::string::npos) << out;
    EXPECT_EQ(runCommand(pdffilter() + " -v save " + image(13) + " -o " + pdf +
                             " --append --owner-password o --key 40 2>&1",
                         &out),
              1);
    // A revision-2 file is asked for.
    EXPECT_NE(out.find("(fltSave gave -722)"), std::string::npos) << out;
    ASSERT_EQ(runCommand(save + image(13) + " -o " + pdf + " --insert 1 --owner-password o"), 0);
    // Counting the pages needs the password that opens the file.
    EXPECT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 2 2>&1", &out), 1);
    EXPECT_NE(out.find("give --password"), std::string::npos) << out;
    ASSERT_EQ(runCommand(pdffilter() + " delete " + pdf + " --page 2 --password u"), 0);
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
    ASSERT_EQ(runCommand(pdffilter() + " save" + images + " -o " + pdf + " 2>&1", &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(widths(pdf).size(), 12u);
    if (!haveProgram("script")) {
        GTEST_SKIP() << "script missing";
    }
    ASSERT_EQ(runCommand("script -qec \"" + pdffilter() + " save" + images + " -o " + pdf +
                             "\" /dev/null",
                         &out),
              0);
    EXPECT_NE(out.find("page 12 of 12"), std::string::npos) << out;
}

} // namespace
