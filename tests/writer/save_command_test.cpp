// pdffilter save end to end: image files in, PDF files out, checked by qpdf.
#include "filter/abi/kernel_services.h"
#include "filter/abi/records.h"
#include "filter/abi/result.h"
#include "kernel/host_api.h"
#include "kernel/images/image_files.h"
#include "save_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

// The tests expect this status when the arguments are accepted but the save fails, and the next
// one when an argument itself is refused.
constexpr int kExitStatusFailure = 1;
constexpr int kExitStatusUsage = 2;

std::string pdffilter() {
    return buildBinFolder() + "/pdffilter";
}

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
// bitmap is freed once written; only the file is needed afterwards.
std::string makeImage(const ScratchFolder& folder, const char* name, int32_t bits) {
    KernelBitmap bitmap{};
    EXPECT_EQ(kernelBitmapCreate(&bitmap, 40, 30, bits, 1), kResultOk);
    writertest::fillPattern(bitmap);
    const std::string path = folder.file(name);
    EXPECT_EQ(kernelImageWrite(path.c_str(), &bitmap), kResultOk);
    kernelBitmapFree(&bitmap);
    return path;
}

TEST(SaveCommand, WritesCheckedFilesWithPasswordsFromArgumentsFilesOrTheEnvironment) {
    if (!haveProgram("qpdf") || !haveProgram("pdfinfo")) {
        GTEST_SKIP() << "qpdf or pdfinfo missing";
    }
    ScratchFolder folder;
    const std::string png = makeImage(folder, "in.png", 24);
    const std::string pbm = makeImage(folder, "in.pbm", 1);
    // The line ends with a newline, yet the case below opens the PDF with plain "from-file", so
    // the program must strip it.
    writeFile(folder.file("pw.txt"), std::string("from-file\n"));
    // Set in this process so that the pdffilter child process inherits it; it is removed again
    // after the loop.
    setenv("WRITER_TEST_PASSWORD", "from-env", 1);
    // The password is the one used to open the result, so it stays empty for the case with only an
    // owner password.
    struct Case {
        std::string image, options, password, header, pageSize;
    } cases[] = {
        {png, "", "", "%PDF-1.2", "40 x 30"},
        {png, "--ascii85 --dpi 144 --points", "", "%PDF-1.2", "20 x 15"},
        {pbm, "--asciihex --user-password pw --key 128", "pw", "%PDF-1.4", "40 x 30"},
        {png, "--bits 8 --user-password-file " + folder.file("pw.txt"), "from-file", "%PDF-1.2",
         "40 x 30"},
        {png, "--bits 2 --owner-password-env WRITER_TEST_PASSWORD --permissions 4", "", "%PDF-1.2",
         "40 x 30"},
    };
    for (const Case& c : cases) {
        // Each round writes to the same path, so from the second one on the save has to replace an
        // existing file.
        const std::string out = folder.file("out.pdf");
        ASSERT_EQ(runCommand(pdffilter() + " save " + c.image + " -o " + out + " " + c.options), 0)
            << c.options;
        const Bytes bytes = readFile(out);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), c.header);
        std::string text;
        EXPECT_EQ(runCommand("qpdf --password='" + c.password + "' --check " + out, &text), 0)
            << c.options;
        EXPECT_EQ(runCommand("pdfinfo -upw '" + c.password + "' " + out, &text), 0);
        EXPECT_NE(text.find("Page size:       " + c.pageSize + " pts"), std::string::npos) << text;
    }
    unsetenv("WRITER_TEST_PASSWORD");
}

TEST(SaveCommand, RefusesWhatItCannotDo) {
    ScratchFolder folder;
    const std::string png = makeImage(folder, "in.png", 24);
    const std::string out = folder.file("out.pdf");
    std::string text;
    // The error stream is merged into the text because the error code is looked for there.
    EXPECT_EQ(runCommand(pdffilter() + " save " + png + " -o " + out + " --bits 16 2>&1", &text),
              kExitStatusFailure);
    EXPECT_NE(text.find("(-13)"), std::string::npos);
    EXPECT_EQ(
        runCommand(pdffilter() + " save " + png + " -o " + out + " --compress zip 2>/dev/null"),
        kExitStatusUsage);
    // Naming a variable that is not set must be an error, not a save without a password.
    EXPECT_EQ(runCommand(pdffilter() + " save " + png + " -o " + out +
                         " --user-password-env WRITER_TEST_UNSET_VARIABLE 2>/dev/null"),
              kExitStatusUsage);
    // One check covers all three commands, as they share the output path: none may leave a file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
