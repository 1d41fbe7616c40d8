// Written files checked by outside readers: qpdf's structure check,
// Poppler's pdfinfo, pdfimages and pdftoppm, MuPDF and Ghostscript, with
// the pixels compared to the source bitmap after the documented depth
// conversion. pdftoppm smooths images drawn at less than four times their
// size, so it renders at four times the page's resolution and is compared
// block by block.
#include "filter/kernel_services.h"
#include "filter/records.h"
#include "filter/result.h"
#include "kernel/host_api.h"
#include "kernel/image_files.h"
#include "save_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testsupport;
using writertest::SaveSetup;

namespace {

// One row is one save: a bitmap of bitmapBits per pixel is written at saveBits. An empty user or
// owner string means that password is not set, and with both empty pdfinfo must report the file as
// not encrypted.
struct Case {
    const char* name;
    int32_t saveBits, bitmapBits, rowOrder, textOption;
    bool points;
    const char* user;
    const char* owner;
    bool use128;
};

// Rows mix depth conversion, row order, text encoding, page size in points and passwords. In
// bits2-from4-a85, for example, a 4-bit bitmap is saved at 2 bits as ASCII85. The name also
// becomes the file name and goes unquoted into shell commands, so keep it unique and free of
// spaces and shell characters.
const Case kCases[] = {
    {"bits1", 1, 1, 1, 0, false, "", "", false},
    {"bits2-from4-a85", 2, 4, -1, kSaveOptionAscii85, false, "", "", false},
    {"bits4-hex", 4, 4, 1, kSaveOptionAsciiHex, false, "", "", false},
    {"bits8-points", 8, 8, -1, 0, true, "", "", false},
    {"bits24-a85-points", 24, 24, 1, kSaveOptionAscii85, true, "", "", false},
    {"bits24-from32-hex", 24, 32, -1, kSaveOptionAsciiHex, false, "", "", false},
    {"gray8-rc4-40-both", 8, 24, 1, 0, false, "user", "owner", false},
    {"bits24-a85-rc4-128-user", 24, 24, -1, kSaveOptionAscii85, false, "user", "", true},
    {"bits1-hex-rc4-128-owner", 1, 1, -1, kSaveOptionAsciiHex, false, "", "owner", true},
    {"gray4-rc4-40-owner-points", 4, 8, 1, 0, true, "", "owner", false},
    {"bits24-from16-rc4-128-both", 24, 16, 1, 0, false, "user", "owner", true},
    {"bits2-from1-a85-rc4-40-user", 2, 1, -1, kSaveOptionAscii85, false, "user", "", false},
};

constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 18;
// The bitmap's width and height must give whole points at this resolution, because the expected
// page size is worked out in integers: 24 * 72 / 144 = 12 and 18 * 72 / 144 = 9.
constexpr int32_t kPointsDpi = 144;

// All or nothing: one missing program skips the whole test, since each case is run through all of
// them.
bool haveReaders() {
    for (const char* tool : {"qpdf", "pdfinfo", "pdfimages", "pdftoppm", "mutool", "gs"}) {
        if (!haveProgram(tool)) {
            return false;
        }
    }
    return true;
}

// Compares a rendered or extracted image with the source; scale is the
// number of image pixels per source pixel in each direction.
void expectPixels(const std::string& imagePath, const KernelBitmap& source, int32_t saveBits,
                  int32_t scale, const std::string& what) {
    // The ASSERT macros return from this helper only, so the calling test goes on to its next
    // reader after a failure here.
    KernelBitmap image{};
    ASSERT_EQ(kernelImageRead(imagePath.c_str(), &image), kResultOk) << what;
    ASSERT_EQ(image.width, source.width * scale) << what;
    ASSERT_EQ(image.height, source.height * scale) << what;
    int mismatches = 0;
    // Both loops stop at the third mismatch, so a wholly wrong image does not flood the log.
    for (int32_t y = 0; y < image.height && mismatches < 3; ++y) {
        for (int32_t x = 0; x < image.width && mismatches < 3; ++x) {
            // Integer division maps a block of image pixels to one source pixel: at scale 4, x
            // from 0 to 3 reads source column 0 and x = 95 reads column 23.
            const uint32_t want = writertest::expectedColor(source, x / scale, y / scale, saveBits);
            const uint32_t got = kernelBitmapPixelRgb(&image, x, y);
            if (want != got) {
                ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got
                              << " instead of " << want;
                ++mismatches;
            }
        }
    }
    // The test ends by requiring that no kernel blocks are live, so the image read here has to be
    // released.
    kernelBitmapFree(&image);
}

TEST(Readers, WrittenFilesOpenAndShowTheSourcePixels) {
    if (!haveReaders()) {
        GTEST_SKIP() << "outside readers missing";
    }
    ScratchFolder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".pdf");
        // The setup lives for one round of the loop, which keeps its bitmap available as the
        // reference for the comparisons below.
        SaveSetup setup(path, kWidth, kHeight, c.bitmapBits, c.rowOrder, 146, c.saveBits);
        setup.options().flags = c.textOption | (c.points ? kSaveOptionPagePoints : 0);
        // The resolution has to be on the bitmap before save(), as the page size in points is
        // expected to follow from it.
        if (c.points) {
            setup.bitmap().xResolution = kPointsDpi;
            setup.bitmap().yResolution = kPointsDpi;
        }
        setup.setPasswords(c.user, c.owner, c.use128, -4);
        ASSERT_EQ(setup.save(), kResultOk);

        // Only a user password is needed to open a file. One with just an owner password is
        // encrypted too, but opens with the empty password, so those cases run the readers without
        // one.
        const bool needsPassword = c.user[0] != '\0';
        const std::string password = needsPassword ? c.user : "";
        const std::string q = "'" + path + "'";
        std::string out;
        EXPECT_EQ(runCommand("qpdf --password='" + password + "' --check " + q + " 2>&1", &out), 0)
            << out;
        // The exit status alone is not relied on; qpdf must also print its line saying that it
        // found nothing wrong.
        EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
        if (needsPassword) {
            // Two separate readers must refuse a wrong password, which shows that the successful
            // checks depend on the right one.
            EXPECT_NE(runCommand("qpdf --password=wrong --check " + q + " >/dev/null 2>&1"), 0);
            EXPECT_NE(runCommand("pdftoppm -upw wrong -r 72 " + q + " " + folder.file("wrong") +
                                 " >/dev/null 2>&1"),
                      0);
            // The owner password opens it as well.
            if (c.owner[0] != '\0') {
                EXPECT_EQ(runCommand("qpdf --password=" + std::string(c.owner) + " --check " + q +
                                     " >/dev/null 2>&1"),
                          0);
            }
        }
        const std::string upw = needsPassword ? " -upw " + password : "";
        EXPECT_EQ(runCommand("pdfinfo" + upw + " " + q, &out), 0);
        const int32_t pageW = c.points ? kWidth * 72 / kPointsDpi : kWidth;
        const int32_t pageH = c.points ? kHeight * 72 / kPointsDpi : kHeight;
        EXPECT_NE(out.find("Pages:           1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Page size:       " + std::to_string(pageW) + " x " +
                           std::to_string(pageH) + " pts"),
                  std::string::npos)
            << out;
        // Both sides are true for an encrypted file. The owner password counts here, unlike in
        // needsPassword, because it causes encryption even when no password is asked for.
        EXPECT_EQ(out.find("Encrypted:       no") == std::string::npos,
                  c.user[0] != '\0' || c.owner[0] != '\0');

        // Chosen so that one rendered pixel covers one source pixel: 12 points at 144 dpi and 24
        // points at 72 dpi both give 24 pixels.
        const int32_t dpi = c.points ? kPointsDpi : 72;
        const std::string base = folder.file(c.name);
        ASSERT_EQ(runCommand("pdfimages" + upw + " " + q + " " + base + "-x"), 0);
        // pdfimages writes one-bit images as .pbm and the others as .ppm, so the extension depends
        // on the saved depth. This step reads the stored image itself, without any page rendering.
        const std::string extracted = std::filesystem::exists(base + "-x-000.pbm")
                                          ? base + "-x-000.pbm"
                                          : base + "-x-000.ppm";
        expectPixels(extracted, setup.bitmap(), c.saveBits, 1, "pdfimages");

        const std::string mupw = needsPassword ? " -p " + password : "";
        ASSERT_EQ(runCommand("mutool draw -q" + mupw + " -r " + std::to_string(dpi) + " -o " +
                             base + "-mu.ppm " + q + " 2>/dev/null"),
                  0);
        expectPixels(base + "-mu.ppm", setup.bitmap(), c.saveBits, 1, "mutool");

        const std::string gspw = needsPassword ? " -sPDFPassword=" + password : "";
        ASSERT_EQ(runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw" + gspw + " -r" +
                             std::to_string(dpi) + " -o " + base + "-gs.ppm " + q),
                  0);
        expectPixels(base + "-gs.ppm", setup.bitmap(), c.saveBits, 1, "ghostscript");

        // For a page in points this is 576 dpi, so 12 points become 96 pixels, four for each of
        // the 24 source columns. With -singlefile no page number is added to the output name,
        // which the next line relies on.
        ASSERT_EQ(runCommand("pdftoppm" + upw + " -singlefile -r " + std::to_string(4 * dpi) + " " +
                             q + " " + base + "-pp"),
                  0);
        expectPixels(base + "-pp.ppm", setup.bitmap(), c.saveBits, 4, "pdftoppm");
    }
    // Checked after the loop, when every setup has been destroyed, so a block left over from any
    // case shows up here.
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

} // namespace
