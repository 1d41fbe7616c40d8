// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/kernel_file.h"
#include "base/result.h"
#include "filter/recognition.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/records.h>

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace {

// Pads a beginning to the 64 bytes the signature test reads.
std::string padded(std::string text, size_t size = 64) {
    // Grows the text but never cuts it, since the size asked for is at least the present length.
    // "%PDF-1.4\n" has 9 bytes and gets 55 newlines to reach 64.
    text.resize(std::max(size, text.size()), '\n');
    return text;
}

// One beginning of a file and what recognizeFormat must make of it. The kind counts only when the
// result is kResultOk; rows that expect a refusal carry KindPdf merely to fill the field.
struct SignatureCase {
    const char* name;
    std::string bytes;
    int32_t infoFlags;
    int32_t result;
    FileKind kind;
};

class Signature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Signature, Sorts) {
    const SignatureCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("f");
    writeFile(path, c.bytes);
    KernelFile file = KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    ASSERT_TRUE(file.isOpen());
    FileInfo info{};
    info.infoFlags = c.infoFlags;
    // Preset to -1 so that a call that succeeded without setting the kind would be compared with
    // -1 and not with an indeterminate value.
    FileKind kind = static_cast<FileKind>(-1);
    EXPECT_EQ(recognizeFormat(file.handle(), &info, &kind), c.result);
    if (c.result == kResultOk) {
        EXPECT_EQ(kind, c.kind);
    }
}

// The explicit length takes exactly these four bytes; with "rest" appended the case has 8 bytes
// before padding.
const std::string kDosEps = std::string("\xC5\xD0\xD3\xC6", 4);

INSTANTIATE_TEST_SUITE_P(
    Cases, Signature,
    ::testing::Values(
        SignatureCase{"Pdf", padded("%PDF-1.4\n"), 0, kResultOk.code(), KindPdf},
        SignatureCase{"PdfWhateverFollows", padded("%PDF-1.7%!PS-Adobe-3.0 EPSF-3.0"), 0,
                      kResultOk.code(), KindPdf},
        SignatureCase{"Pdf20", padded("%PDF-2.0\n"), 0, kResultOk.code(), KindPdf},
        SignatureCase{"Pdf20WithPostScriptFlag", padded("%PDF-2.0\n"), kInfoFlagAcceptAsPostScript,
                      kResultOk.code(), KindPdf},
        SignatureCase{"Pdf3Refused", padded("%PDF-3.0\n"), 0, kResultNotOurFormat.code(), KindPdf},
        SignatureCase{"Pdf2WithoutDotRefused", padded("%PDF-20\n"), 0, kResultNotOurFormat.code(),
                      KindPdf},
        SignatureCase{"Dsc", padded("%!PS-Adobe-2.0\n"), 0, kResultOk.code(), KindPostScriptDsc},
        SignatureCase{"Eps", padded("%!PS-Adobe-3.0 EPSF-3.0\n"), 0, kResultOk.code(), KindEps},
        SignatureCase{"DoublePercentEpsIsDsc", padded("%%!PS-Adobe-3.0 EPSF-3.0\n"), 0,
                      kResultOk.code(), KindPostScriptDsc},
        SignatureCase{"EpsfOffByOne", padded("%!PS-Adobe-3.0  EPSF-3.0\n"), 0, kResultOk.code(),
                      KindPostScriptDsc},
        SignatureCase{"DosEps", padded(kDosEps + "rest"), 0, kResultOk.code(), KindEps},
        SignatureCase{"PlainPostScript", padded("%!\n/a 1 def\n"), 0, kResultOk.code(),
                      KindPostScriptOther},
        SignatureCase{"PjlRefused", padded("\x1b%-12345X@PJL\n%!PS-Adobe-3.0\n"), 0,
                      kResultNotOurFormat.code(), KindPdf},
        SignatureCase{"PjlAccepted", padded("\x1b%-12345X@PJL\n"), kInfoFlagAcceptAsPostScript,
                      kResultOk.code(), KindPostScriptOther},
        SignatureCase{"CtrlDRefused", padded("\x04%!PS-Adobe-3.0\n"), 0, kResultNotOurFormat.code(),
                      KindPdf},
        SignatureCase{"OtherInfoFlagsRefused", padded("GIF89a"), kInfoFlagAcceptAsPostScript | 1,
                      kResultNotOurFormat.code(), KindPdf},
        SignatureCase{"LowerCaseRefused", padded("%pdf-1.4\n"), 0, kResultNotOurFormat.code(),
                      KindPdf},
        SignatureCase{"SixtyThreeBytes", std::string(63, ' ').replace(0, 9, "%PDF-1.4\n"), 0,
                      kResultReadFailed.code(), KindPdf},
        SignatureCase{"Empty", std::string(), kInfoFlagAcceptAsPostScript, kResultReadFailed.code(),
                      KindPdf}),
    [](const auto& info) { return std::string(info.param.name); });

// A text and the value hasRasterProcedures must return for it: refused is true when the two raster
// names add up to the count that marks the file.
struct RasterCase {
    const char* name;
    std::string text;
    bool refused;
};

class RasterProcedures : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterProcedures, Counts) {
    const RasterCase& c = GetParam();
    // The length goes along with the pointer, so a text with a zero byte inside reaches the
    // function whole and the function itself has to stop there.
    EXPECT_EQ(hasRasterProcedures(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
              c.refused);
}

// The rows ask for exactly two matching tokens after the first one: the same name twice is enough,
// three are too many. Only spaces and newlines separate, so "/dopic\r" is another token and leaves
// a count of one. In ZeroByteEndsText the length 20 is 11 bytes, the zero and 8 more. In the last
// row /picstr starts at offset 11 + 250 = 261, beyond the part that is searched.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterProcedures,
    ::testing::Values(
        RasterCase{"OneEach", "%!PS\n/dopic { } def\n/picstr 10 string def\n", true},
        RasterCase{"TwoOfOne", "%!PS /picstr /picstr", true},
        RasterCase{"Three", "%!PS\n/dopic /picstr /dopic\n", false},
        RasterCase{"One", "%!PS\n/dopic\n", false},
        RasterCase{"FirstTokenNotCounted", "/dopic /picstr\n", false},
        RasterCase{"CarriageReturnIsPartOfToken", "%!PS\n/dopic\r\n/picstr\n/x\n", false},
        RasterCase{"TabIsPartOfToken", "%!PS\n/dopic\t/picstr /picstr\n", false},
        RasterCase{"RunsOfSeparators", "%!PS   \n\n  /dopic    /picstr  ", true},
        RasterCase{"ZeroByteEndsText", std::string("%!PS /dopic\0 /picstr", 20), false},
        RasterCase{"Past255BytesIgnored", "%!PS /dopic" + std::string(250, ' ') + "/picstr",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnFile, HeaderAndLengthStamp) {
    ScratchFolder folder;
    // Builds a file with the given header and a length stamp. A stamp of 0 asks for the true size;
    // another value is written as it is, to make a stamp that disagrees with the file.
    auto ownFile = [](const char* header, uint32_t stamp) {
        std::string text = std::string(header) + "xxxxxxxxxxxx" + "1234" + std::string(40, 'z');
        // Four characters replace four, so the size taken for the stamp below is still the size of
        // the finished file.
        text.replace(kLengthStampOffset, 4, std::string(4, '\0'));
        putU32(reinterpret_cast<uint8_t*>(text.data()) + kLengthStampOffset,
               stamp == 0 ? static_cast<uint32_t>(text.size()) : stamp);
        return text;
    };
    struct Case {
        std::string bytes;
        bool own;
    };
    // Header and stamp must both fit: a right header with the stamp 12345 fails, and so do other
    // version lines with a right stamp. The last row has a right header but only five bytes after
    // it.
    const Case cases[] = {
        {ownFile(kOwnHeader12, 0), true},
        {ownFile(kOwnHeader14, 0), true},
        {ownFile(kOwnHeader14, 12345), false},
        {ownFile("%PDF-1.3\n%dhi9hklfrp25\n", 0), false},
        {ownFile("%PDF-2.0\n%dhi9hklfrp25\n", 0), false},
        {std::string(kOwnHeader14) + "short", false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("own");
        writeFile(path, c.bytes);
        KernelFile file =
            KernelFile::open(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
        EXPECT_EQ(isOwnFile(file.handle()), c.own);
        if (c.own) {
            // The position after the header is given back.
            EXPECT_EQ(kernelFileSeek(file.handle(), 0, kKernelSeekCurrent),
                      static_cast<int32_t>(kOwnHeaderLength));
        }
    }
}

} // namespace
