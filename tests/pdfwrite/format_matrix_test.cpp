// SPDX-License-Identifier: AGPL-3.0-or-later
// Every save format with each depth it accepts, in each text encoding,
// encrypted and not, through both compressor paths where there are two
// (the companion libraries, or the kernel's own save services): the file
// passes qpdf's check and Poppler, MuPDF and Ghostscript show the source
// pixels (exactly, or by peak signal-to-noise ratio for JPEG).
#include "base/result.h"
#include "kernel/row_services.h"
#include "reader_checks.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

struct MatrixCase {
    int32_t format;
    int32_t bits;
    int32_t textOption; // 0, ASCII85 or ASCIIHex
    int encryption;     // 0 none, 1 40-bit user and owner, 2 128-bit owner only
    bool kernelPath;
};

std::string nameOf(const MatrixCase& c) {
    const char* text = c.textOption == kSaveOptionAscii85    ? "a85"
                       : c.textOption == kSaveOptionAsciiHex ? "hex"
                                                             : "raw";
    const char* key = c.encryption == 0 ? "clear" : c.encryption == 1 ? "rc4_40" : "rc4_128";
    return "f" + std::to_string(c.format) + "_b" + std::to_string(c.bits) + "_" + text + "_" + key +
           (c.kernelPath ? "_kernel" : "_companion");
}

std::vector<MatrixCase> allCases() {
    struct Accepted {
        int32_t format;
        std::vector<int32_t> bits;
        bool twoPaths; // fax and JPEG have a companion and a kernel path
    };
    const Accepted accepted[] = {
        {147, {1}, true},
        {148, {1}, true},
        {149, {1}, true},
        {150, {8, 24}, true},
        {151, {8, 24}, true},
        {152, {8, 24}, true},
        {179, {1, 2, 4, 8, 24}, false},
        {188, {1}, false},
    };
    std::vector<MatrixCase> cases;
    for (const Accepted& a : accepted) {
        for (int32_t bits : a.bits) {
            for (int32_t text : {0, kSaveOptionAscii85, kSaveOptionAsciiHex}) {
                for (int encryption : {0, 1, 2}) {
                    for (bool kernel : {false, true}) {
                        if (kernel && !a.twoPaths) {
                            continue;
                        }
                        // All three key kinds on one path, two on the other.
                        if (encryption == 2 && kernel) {
                            continue;
                        }
                        cases.push_back(MatrixCase{a.format, bits, text, encryption, kernel});
                    }
                }
            }
        }
    }
    return cases;
}

class FormatMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(FormatMatrix, ReadersShowTheSource) {
    if (!writertest::haveReaders()) {
        GTEST_SKIP() << "outside readers missing";
    }
    const MatrixCase c = GetParam();
    const bool jpeg = c.format >= 150 && c.format <= 152;
    ScratchFolder folder;
    const std::string name = nameOf(c);
    const std::string path = folder.file(name + ".pdf");
    // Colour sources, so that every depth shows its reduction.
    writertest::SaveSetup setup(path, 40, 24, 24, c.encryption == 1 ? -1 : 1, c.format, c.bits);
    if (jpeg) {
        writertest::fillSmooth(setup.bitmap());
        setup.request().qualityFactor = 90;
        if (c.bits == 8) {
            setup.request().conversionValueA = kRowConversionGray;
        }
    } else {
        writertest::fillPattern(setup.bitmap());
    }
    setup.options().flags = c.textOption | (c.kernelPath ? kSaveOptionKernelCompress : 0);
    const char* user = c.encryption == 1 ? "user" : "";
    const char* owner = c.encryption == 0 ? "" : "owner";
    setup.setPasswords(user, owner, c.encryption == 2, -4);
    ASSERT_EQ(setup.save(), kResultOk);
    // Ghostscript 10.0's PDF interpreter stalls on a JBIG2 image whose
    // /Indexed lookup stream is ASCII85 and encrypted; its earlier
    // interpreter reads it.
    const bool gsStalls =
        c.format == 188 && c.textOption == kSaveOptionAscii85 && c.encryption != 0;
    writertest::checkWithReaders(path, setup.bitmap(), c.bits, user, owner, false, jpeg ? 30 : 0,
                                 folder.file(name), jpeg && c.bits == 8,
                                 gsStalls ? " -dNEWPDF=false" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatMatrix, ::testing::ValuesIn(allCases()),
                         [](const auto& info) { return nameOf(info.param); });

} // namespace
