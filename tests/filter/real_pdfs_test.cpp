// SPDX-License-Identifier: AGPL-3.0-or-later
// PDFs that Ghostscript's pdfwrite made from PostScript, rearranged and
// rotated by qpdf: page count and page size agree with pdfinfo at 72, 150
// and 300 dots per inch for every page.
#include "info_request.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

// Makes a PDF of five pages with differing sizes, two of them with crop boxes, derives a
// rearranged and rotated file and several encrypted ones from it, and checks what callInfo reports
// for their pages against pdfinfo. SetUp has gs convert this PostScript before each test, since
// the qpdf commands need the finished file. pdfinfoPage reads the expected size in points, and
// pixels turns it into the whole pixels that are compared.
constexpr const char* kPages = R"(%!PS
/Helvetica findfont 20 scalefont setfont
/page { 2 dict begin /h exch def /w exch def
  << /PageSize [w h] >> setpagedevice 36 36 moveto (page) show end } def
612 792 page showpage
595 842 page [ /CropBox [10 20 510 720] /PAGE pdfmark showpage
300 200 page showpage
842 595 page [ /CropBox [100.5 50 700.25 500.75] /PAGE pdfmark showpage
200 300 page showpage
)";

struct PdfinfoPage {
    double width = 0, height = 0;
    int rotation = 0;
};

// Limits pdfinfo to one page and picks size and rotation out of its text. A failed command is
// recorded without ending the test, and a line that is not found leaves its values at 0, so a
// missing size then fails the caller's comparison as well.
PdfinfoPage pdfinfoPage(const std::string& path, int page, const std::string& options = "") {
    std::string out;
    const std::string n = std::to_string(page);
    EXPECT_EQ(
        testsupport::runCommand("pdfinfo " + options + " -f " + n + " -l " + n + " " + path, &out),
        0);
    PdfinfoPage result;
    std::smatch m;
    if (std::regex_search(out, m, std::regex("Page +" + n + " size: +([0-9.]+) x ([0-9.]+) pts"))) {
        result.width = std::stod(m[1]);
        result.height = std::stod(m[2]);
    }
    if (std::regex_search(out, m, std::regex("Page +" + n + " rot: +([0-9]+)"))) {
        result.rotation = std::stoi(m[1]);
    }
    return result;
}

// Rounds to the nearest pixel, but a fraction of exactly one half goes down, unlike std::round.
// 595 points at 150 dpi are 1239.58 and give 1240, while 100.5 points at 72 dpi give 100.
int pixels(double points, int dpi) {
    const double value = points * dpi / 72.0;
    const double whole = std::floor(value);
    return static_cast<int>(value - whole > 0.5 ? whole + 1 : whole);
}

// A scratch folder with made.pdf, kPages as the interpreter's pdfwrite
// writes it; the test is skipped where gs, qpdf or pdfinfo is missing.
class RealPdfs : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"gs", "qpdf", "pdfinfo"}) {
            if (!testsupport::haveProgram(tool)) {
                // Returns from SetUp at once, so no command below runs without its tool, and the
                // test body is not run either.
                GTEST_SKIP() << tool << " missing";
            }
        }
        const std::string ps = folder.file("pages.ps");
        testsupport::writeFile(ps, std::string(kPages));
        ASSERT_EQ(testsupport::runCommand(
                      "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + made +
                      " " + ps),
                  0);
    }

    // Must stay declared before made, whose initialiser uses it.
    testsupport::ScratchFolder folder;
    const std::string made = folder.file("made.pdf");
};

TEST_F(RealPdfs, AgreeWithPdfinfo) {
    const std::string mixed = folder.file("mixed.pdf");
    // The rotations count pages of the new file, which has six. Source page 1 appears twice, as
    // page 2 turned by 180 and as page 6 turned by 90, so one source page is checked with two
    // rotations. Pages 3 and 5 stay unturned.
    ASSERT_EQ(testsupport::runCommand("qpdf " + made + " --pages " + made +
                                      " 3,1,5,2,4,1 -- --rotate=+90:1 " +
                                      "--rotate=180:2 --rotate=-90:4 --rotate=+90:6 " + mixed),
              0);
    for (const std::string& path : {made, mixed}) {
        std::string out;
        ASSERT_EQ(testsupport::runCommand("pdfinfo " + path, &out), 0);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("Pages: +([0-9]+)")));
        const int pageCount = std::stoi(m[1]);
        // Keeps the loop below from passing on a file with too few pages.
        ASSERT_GE(pageCount, 5);
        for (int page = 1; page <= pageCount; ++page) {
            const PdfinfoPage expected = pdfinfoPage(path, page);
            for (const int dpi : {72, 150, 300}) {
                SCOPED_TRACE(path + " page " + std::to_string(page) + " at " + std::to_string(dpi));
                InfoArguments arguments;
                arguments.xResolution = arguments.yResolution = dpi;
                arguments.page = page;
                const InfoCall call = callInfo(path, arguments);
                ASSERT_EQ(call.result, 1);
                EXPECT_EQ(call.info.totalPages, pageCount);
                EXPECT_EQ(call.info.pageNumber, page);
                // The expected size is the one before rotation, so a quarter turn exchanges the
                // sides: 612 x 792 at rotation 90 is expected as 792 x 612. A half turn leaves
                // them as they are.
                const bool swap = expected.rotation == 90 || expected.rotation == 270;
                const int w = pixels(expected.width, dpi);
                const int h = pixels(expected.height, dpi);
                EXPECT_EQ(call.info.width, swap ? h : w);
                EXPECT_EQ(call.info.height, swap ? w : h);
                EXPECT_EQ(call.info.bitsPerPixel, 24);
            }
        }
    }
}

// PDF 2.0 files, encrypted as current writers do (AES-256, revision 6, and
// AES-128, revision 4), read with the user password, the owner password
// and, when there is only an owner password, none: page counts and sizes
// agree with pdfinfo.
TEST_F(RealPdfs, EncryptedPdf20FilesAgreeWithPdfinfo) {
    // encryption lists qpdf's user password, owner password and key length, in that order;
    // password is what callInfo is given.
    struct Variant {
        const char* name;
        const char* encryption;
        const char* password;
    };
    const Variant variants[] = {
        {"aes256 user", "usr own 256", "usr"},
        {"aes256 owner", "usr own 256", "own"},
        {"aes256 owner only", "'' own 256", ""},
        {"aes128 owner", "usr own 128 --use-aes=y", "own"},
    };
    for (const Variant& v : variants) {
        const std::string path = folder.file("encrypted.pdf");
        ASSERT_EQ(testsupport::runCommand("qpdf --force-version=2.0 --encrypt " +
                                          std::string(v.encryption) + " -- " + made + " " + path),
                  0);
        const testsupport::Bytes bytes = testsupport::readFile(path);
        // Confirms that the forced version reached the header, without which the rounds would not
        // cover PDF 2.0.
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-2.0");
        // The variants share this owner password, so the expected sizes do not depend on the
        // password under test.
        const std::string pdfinfoOptions = "-opw own";
        for (int page = 1; page <= 5; ++page) {
            SCOPED_TRACE(std::string(v.name) + " page " + std::to_string(page));
            const PdfinfoPage expected = pdfinfoPage(path, page, pdfinfoOptions);
            InfoArguments arguments;
            arguments.xResolution = arguments.yResolution = 150;
            arguments.page = page;
            arguments.password = v.password;
            const InfoCall call = callInfo(path, arguments);
            ASSERT_EQ(call.result, 1);
            EXPECT_EQ(call.info.totalPages, 5);
            // No sides are exchanged here, because these pages come from made without a qpdf
            // rotation.
            EXPECT_EQ(call.info.width, pixels(expected.width, 150));
            EXPECT_EQ(call.info.height, pixels(expected.height, 150));
        }
        InfoArguments wrong;
        wrong.password = "wrong";
        // This holds for the owner-only variant too: it opens with no password, yet a password
        // that matches neither is refused.
        EXPECT_EQ(callInfo(path, wrong).result, -722);
    }
}

} // namespace
