// SPDX-License-Identifier: AGPL-3.0-or-later
// Written files checked by outside readers: qpdf's structure check,
// Poppler's pdfinfo, pdfimages and pdftoppm, MuPDF and Ghostscript, with
// the pixels compared to the source bitmap after the depth
// conversion. pdftoppm smooths images drawn at less than four times their
// size, so it renders at four times the page's resolution and is compared
// block by block.
#include "base/result.h"
#include "kernel/images/image_files.h"
#include "kernel/row_services.h"
#include "kernel/test_hooks.h"
#include "reader_checks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace testsupport;
using writertest::checkWithReaders;
using writertest::fillSmooth;
using writertest::haveReaders;
using writertest::kPointsDpi;
using writertest::SaveSetup;

namespace {

// Saves small bitmaps under many combinations of page depth, stored depth, row order, text
// encoding, compression and encryption, and has outside programs read each file back. One table
// row is one save: a test builds a SaveSetup from it, sets flags and passwords, calls save() and
// passes the setup's own bitmap to checkWithReaders as the expected picture. The cases of a test
// share one scratch folder, so their names must differ: checkWithReaders does not start
// Ghostscript when its output file already exists, and would compare a leftover picture instead.
struct Case {
    const char* name;
    int32_t saveBits, bitmapBits, rowOrder, textOption;
    bool points;
    const char* user;
    const char* owner;
    bool use128;
};

// An empty user password with an owner password, as in bits1-hex-rc4-128-owner, makes a file that
// opens without a password but must still be reported as encrypted. A user password makes
// checkWithReaders also try a wrong one and expect a refusal.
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

// Both sides must give whole points at kPointsDpi, because checkWithReaders computes the page size
// in integers: 24 * 72 / 144 is 12 and 18 * 72 / 144 is 9.
constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 18;

TEST(Readers, WrittenFilesOpenAndShowTheSourcePixels) {
    if (!haveReaders()) {
        GTEST_SKIP() << "outside readers missing";
    }
    ScratchFolder folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".pdf");
        // The format is fixed at 146 here; the tables of the next test vary it.
        SaveSetup setup(path, kWidth, kHeight, c.bitmapBits, c.rowOrder, 146, c.saveBits);
        setup.options().flags = c.textOption | (c.points ? kSaveOptionPagePoints : 0);
        // The bitmap's resolution has to equal kPointsDpi, from which checkWithReaders derives
        // both the page size and the rendering resolution. 24 pixels become 12 points, and 12
        // points drawn at 144 dpi are 24 pixels again, so pixels can be compared one to one.
        if (c.points) {
            setup.bitmap().xResolution = kPointsDpi;
            setup.bitmap().yResolution = kPointsDpi;
        }
        setup.setPasswords(c.user, c.owner, c.use128, -4);
        ASSERT_EQ(setup.save(), kResultOk);
        // A minimum PSNR of 0 asks for an exact comparison.
        checkWithReaders(path, setup.bitmap(), c.saveBits, c.user, c.owner, c.points, 0,
                         folder.file(c.name));
    }
    // Counted after the loop, when the setup of the last case has been destroyed too.
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

// optionFlags is the complete flag set of the save, where Case keeps the text encoding and the
// points option apart. invertedPalette goes to fillPattern and is set just for bitmaps stored with
// one bit, to show that the coded black and white follow the palette and not the raw index.
struct CompressedCase {
    const char* name;
    int32_t format, saveBits, bitmapBits, rowOrder, optionFlags;
    const char* user;
    const char* owner;
    bool use128;
    bool invertedPalette;
};

constexpr int32_t kKernel = kSaveOptionKernelCompress;
constexpr int32_t k85 = kSaveOptionAscii85;
constexpr int32_t kHex = kSaveOptionAsciiHex;

const CompressedCase kCompressedCases[] = {
    {"g3", 147, 1, 1, 1, 0, "", "", false, false},
    {"g3-kernel-a85", 147, 1, 24, -1, kKernel | k85, "", "", false, false},
    {"g3-2d-hex-rc4", 148, 1, 1, -1, kHex, "user", "owner", false, true},
    {"g3-2d-kernel", 148, 1, 8, 1, kKernel, "", "", false, false},
    {"g4", 149, 1, 1, -1, 0, "", "", false, true},
    {"g4-a85-rc4-128", 149, 1, 24, 1, k85, "user", "", true, false},
    {"g4-kernel-hex-rc4", 149, 1, 1, 1, kKernel | kHex, "", "owner", false, false},
    {"lzw1", 179, 1, 1, -1, 0, "", "", false, true},
    {"lzw2-a85", 179, 2, 4, 1, k85, "", "", false, false},
    {"lzw4-hex-rc4", 179, 4, 4, -1, kHex, "user", "owner", true, false},
    {"lzw8", 179, 8, 8, 1, 0, "", "", false, false},
    {"lzw8-gray", 179, 8, 24, -1, 0, "", "", false, false},
    {"lzw24-rc4", 179, 24, 24, -1, 0, "u", "", false, false},
    {"lzw24-from32-a85", 179, 24, 32, 1, k85, "", "", false, false},
    {"jbig2", 188, 1, 1, 1, 0, "", "", false, false},
    {"jbig2-inverted-hex", 188, 1, 1, -1, kHex, "", "", false, true},
    {"jbig2-from24-a85-rc4", 188, 1, 24, 1, k85, "user", "", true, false},
};

// There is no owner password or key length here: the loop passes an empty owner and false for
// these.
struct JpegCase {
    const char* name;
    int32_t format, saveBits, bitmapBits, rowOrder, optionFlags;
    const char* user;
};

// Rows with saveBits 8 are saved and compared as gray, even when the bitmap holds colour or a
// palette.
const JpegCase kJpegCases[] = {
    {"jpeg24", 150, 24, 24, 1, 0, ""},
    {"jpeg24-bottom-up-kernel", 150, 24, 24, -1, kKernel, ""},
    {"jpeg8-gray-of-colour", 150, 8, 24, 1, k85, ""},
    {"jpeg8-gray-of-colour-kernel", 150, 8, 24, -1, kKernel, ""},
    {"jpeg24-from8-kernel", 151, 24, 8, 1, kKernel, ""},
    {"jpeg8-palette", 151, 8, 8, -1, kHex, "user"},
    {"jpeg1-24-rc4", 151, 24, 24, 1, kKernel | k85, "user"},
    {"jpeg2-24", 152, 24, 32, -1, 0, ""},
    {"jpeg2-8-kernel", 152, 8, 8, 1, kKernel, ""},
};

TEST(Readers, CompressedPagesDecodeToTheSourcePixels) {
    if (!haveReaders()) {
        GTEST_SKIP() << "outside readers missing";
    }
    ScratchFolder folder;
    for (const CompressedCase& c : kCompressedCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".pdf");
        SaveSetup setup(path, 48, 32, c.bitmapBits, c.rowOrder, c.format, c.saveBits);
        // The pattern must be in place before save(), and the bitmap must stay unchanged
        // afterwards, since the readers' pictures are compared with it.
        writertest::fillPattern(setup.bitmap(), c.invertedPalette);
        setup.options().flags = c.optionFlags;
        setup.setPasswords(c.user, c.owner, c.use128, -4);
        ASSERT_EQ(setup.save(), kResultOk);
        // Ghostscript 10.0's PDF interpreter stalls on a JBIG2 image whose
        // /Indexed lookup stream is ASCII85 and encrypted (qpdf, Poppler and
        // MuPDF read it; so does Ghostscript's earlier interpreter, which
        // this case uses).
        const bool gsStalls = c.format == 188 && (c.optionFlags & k85) != 0 &&
                              (c.user[0] != '\0' || c.owner[0] != '\0');
        // These kinds lose nothing, so the comparison is exact. Naming NEWPDF in the options also
        // keeps checkWithReaders from adding the same switch again on its third attempt.
        checkWithReaders(path, setup.bitmap(), c.saveBits, c.user, c.owner, false, 0,
                         folder.file(c.name), false, gsStalls ? " -dNEWPDF=false" : "");
        // Limited to a plain stream: qpdf hands out the raw bytes as stored, so a text encoding or
        // encryption would still be on them. In this table just the case "jbig2" qualifies.
        // jbig2dec is not among the programs haveReaders asks for, hence the check here.
        if (c.format == 188 && c.optionFlags == 0 && c.user[0] == '\0' && haveProgram("jbig2dec")) {
            // The embedded stream (image object 7) alone, through jbig2dec:
            // 1-bits are the pixels coded black.
            const std::string base = folder.file(c.name);
            ASSERT_EQ(runCommand("qpdf --show-object=7 --raw-stream-data " + path + " > " + base +
                                 ".jb2"),
                      0);
            // -e tells jbig2dec to expect an embedded stream, which has no JBIG2 file header.
            ASSERT_EQ(runCommand("jbig2dec -e -t pbm -o " + base + "-dec.pbm " + base + ".jb2"), 0);
            KernelBitmap decoded{};
            ASSERT_EQ(kernelImageRead((base + "-dec.pbm").c_str(), &decoded), kResultOk);
            int mismatches = 0;
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 48; ++x) {
                    // PBM 1 (shown black) is a JBIG2 1-bit: the pixel of index 0.
                    const uint8_t* row = kernelBitmapRowAt(&setup.bitmap(), y);
                    // Pixels are packed from the high bit down: x = 10 is in byte 1, at shift 7 -
                    // 2 = 5.
                    const bool indexZero = ((row[x / 8] >> (7 - x % 8)) & 1) == 0;
                    const bool shownBlack = kernelBitmapPixelRgb(&decoded, x, y) == 0;
                    // The comparison adds 1 for a pixel where the two disagree.
                    mismatches += indexZero != shownBlack;
                }
            }
            EXPECT_EQ(mismatches, 0);
            kernelBitmapFree(&decoded);
        }
    }
    for (const JpegCase& c : kJpegCases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string(c.name) + ".pdf");
        SaveSetup setup(path, 64, 48, c.bitmapBits, c.rowOrder, c.format, c.saveBits);
        // A smooth picture replaces the pattern because JPEG blurs sharp edges, which would push
        // the PSNR down for reasons unrelated to the writer.
        fillSmooth(setup.bitmap());
        setup.options().flags = c.optionFlags;
        setup.request().qualityFactor = 90;
        // The gray request has to match the last argument of checkWithReaders below, which makes
        // the expected colours gray for the same cases.
        if (c.saveBits == 8) {
            setup.request().conversionValueA = kRowConversionGray;
        }
        setup.setPasswords(c.user, "", false, -4);
        ASSERT_EQ(setup.save(), kResultOk);
        // 30 dB allows a mean squared error of about 65 (255 * 255 / 1000), roughly 8 levels of
        // 255 per colour component.
        checkWithReaders(path, setup.bitmap(), c.saveBits, c.user, "", false, 30,
                         folder.file(c.name), c.saveBits == 8);
    }
    EXPECT_EQ(kernelLiveBlocks(), 0);
}

} // namespace

namespace {

// The JPEG headers alone outgrow the rows of a small page: its first block
// must still hold them.
TEST(Readers, SmallJpegPagesThroughTheCompressionLibrary) {
    if (!haveProgram("qpdf")) {
        GTEST_SKIP() << "qpdf missing";
    }
    ScratchFolder folder;
    for (const int32_t bits : {24, 8}) {
        const std::string path = folder.file("small" + std::to_string(bits) + ".pdf");
        // The rows are tiny on purpose: 11 pixels of 24 bits take 33 bytes, padded to 36, so 8
        // rows are 288 bytes; at 8 bits they are 12 bytes each, 96 in all.
        SaveSetup setup(path, 11, 8, 24, 1, bits == 24 ? 150 : 152, bits);
        fillSmooth(setup.bitmap());
        if (bits == 8) {
            setup.request().conversionValueA = kRowConversionGray;
        }
        ASSERT_EQ(setup.save(), kResultOk) << bits;
        EXPECT_EQ(runCommand("qpdf --check " + path + " >/dev/null 2>&1"), 0);
        // The exit status is that of grep, so 0 means the image is listed with JPEG encoding. The
        // pixels are not compared here.
        EXPECT_EQ(runCommand("pdfimages -list " + path + " | grep -q jpeg"), 0);
    }
}

} // namespace
