// SPDX-License-Identifier: AGPL-3.0-or-later
// fltSaveCoded: a JPEG's own bytes as the page's image. The file is byte
// for byte what fltSave writes when its JPEG coder produces those bytes,
// in a new file and in every kind of update, in every text encoding;
// encrypted files decrypt to the same bytes; JPEGs a page cannot carry as
// they are give kResultNotOurFormat and leave the target as it was.
#include "base/result.h"
#include "save_fixture.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

// The bytes of the page's image stream in an unencrypted binary file: from
// the line after the one that names /DCTDecode to the "\rendstream" that
// ends it. Empty when there is none.
Bytes imageStream(const Bytes& pdf, size_t occurrence = 0) {
    const std::string text(pdf.begin(), pdf.end());
    size_t at = 0;
    for (size_t i = 0; i <= occurrence; ++i) {
        at = text.find("/DCTDecode", at == 0 ? 0 : at + 1);
        if (at == std::string::npos) {
            return {};
        }
    }
    const size_t start = text.find("stream\n", at);
    const size_t end = text.find("\rendstream", start);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    return Bytes(pdf.begin() + static_cast<long>(start + 7), pdf.begin() + static_cast<long>(end));
}

// fltSaveCoded with the fields a host fills, as in a fltSave request.
int32_t saveCoded(const std::string& path, const Bytes& jpeg, int32_t pageNumber,
                  int32_t optionFlags, const char* owner = "", int32_t resolution = 72,
                  int32_t format = kSaveFormatJpeg) {
    FileOptions options{};
    options.pageNumber = pageNumber;
    options.flags = optionFlags;
    SaveRequest request{};
    request.fileName = path.c_str();
    request.format = format;
    request.saveOptions = &options;
    std::strncpy(request.ownerPassword, owner, sizeof request.ownerPassword - 1);
    // A new file takes a 128-bit key; an update the target's own (0: any).
    const bool newFile =
        pageNumber == 1 && (optionFlags & (kSaveOptionInsert | kSaveOptionReplace)) == 0;
    request.use128BitKey = newFile ? 1 : 0;
    CodedImage image{};
    image.size = sizeof image;
    image.coding = kCodedImageJpeg;
    image.bytes = jpeg.data();
    image.byteCount = static_cast<uint32_t>(jpeg.size());
    image.xResolution = resolution;
    image.yResolution = resolution;
    return fltSaveCoded(&request, &image);
}

// fltSave of a 40 x 30 pattern as JPEG through the kernel's coder.
int32_t saveBitmap(const std::string& path, int32_t bits, int32_t pageNumber, int32_t optionFlags,
                   const char* owner = "") {
    writertest::SaveSetup setup(path, 40, 30, 24, 1, kSaveFormatJpeg, bits);
    setup.bitmap().xResolution = 72;
    setup.bitmap().yResolution = 72;
    setup.options().pageNumber = pageNumber;
    setup.options().flags |= optionFlags | kSaveOptionKernelCompress;
    if (bits == 8) {
        setup.request().conversionValueA = kRowConversionGray;
    }
    if (*owner != '\0') {
        setup.setPasswords("", owner, true);
    }
    return setup.save();
}

struct Step {
    int32_t pageNumber;
    int32_t flags;
};

// New file, append, insert and replace, each in the three text encodings
// and in gray and colour: the coded file equals the coder's file byte for
// byte after every step.
TEST(CodedSave, SameBytesAsTheCoderInEveryKindOfSave) {
    ScratchFolder folder;
    const Step steps[] = {
        {1, 0}, {kPageAppend, 0}, {1, kSaveOptionInsert}, {2, kSaveOptionReplace}};
    for (const int32_t bits : {8, 24}) {
        for (const int32_t text : {0, kSaveOptionAscii85, kSaveOptionAsciiHex}) {
            const std::string coder = folder.file("coder.pdf");
            const std::string coded = folder.file("coded.pdf");
            std::filesystem::remove(coder);
            std::filesystem::remove(coded);
            // The coder's bytes, taken from a binary file of its own.
            const std::string source = folder.file("source.pdf");
            ASSERT_EQ(saveBitmap(source, bits, 1, kSaveOptionPagePoints), kResultOk);
            const Bytes jpeg = imageStream(readFile(source));
            ASSERT_GT(jpeg.size(), 100u);
            ASSERT_EQ(jpeg[0], 0xFF);
            for (const Step& step : steps) {
                const int32_t flags = step.flags | text | kSaveOptionPagePoints;
                ASSERT_EQ(saveBitmap(coder, bits, step.pageNumber, flags), kResultOk);
                ASSERT_EQ(saveCoded(coded, jpeg, step.pageNumber, flags), kResultOk);
                EXPECT_EQ(readFile(coded), readFile(coder))
                    << bits << " bits, text " << text << ", page " << step.pageNumber << " flags "
                    << step.flags;
            }
        }
    }
}

// An encrypted file (its identifier is new each time, so no two files are
// alike): every update keeps the JPEG's bytes, as Poppler decrypts them.
TEST(CodedSave, EncryptedFilesDecryptToTheJpegBytes) {
    if (!haveProgram("qpdf") || !haveProgram("pdfimages")) {
        GTEST_SKIP() << "qpdf or pdfimages missing";
    }
    ScratchFolder folder;
    const std::string source = folder.file("source.pdf");
    ASSERT_EQ(saveBitmap(source, 24, 1, kSaveOptionPagePoints), kResultOk);
    const Bytes jpeg = imageStream(readFile(source));
    const std::string path = folder.file("encrypted.pdf");
    ASSERT_EQ(saveCoded(path, jpeg, 1, kSaveOptionPagePoints, "owner"), kResultOk);
    ASSERT_EQ(saveCoded(path, jpeg, kPageAppend, kSaveOptionPagePoints, "owner"), kResultOk);
    ASSERT_EQ(saveCoded(path, jpeg, 1, kSaveOptionPagePoints | kSaveOptionInsert, "owner"),
              kResultOk);
    ASSERT_EQ(saveCoded(path, jpeg, 2, kSaveOptionAscii85 | kSaveOptionReplace, "owner"),
              kResultOk);
    EXPECT_EQ(runCommand("qpdf --password=owner --check " + path + " >/dev/null"), 0);
    ASSERT_EQ(runCommand("pdfimages -opw owner -j " + path + " " + folder.file("image")), 0);
    for (const char* name : {"image-000.jpg", "image-001.jpg", "image-002.jpg"}) {
        EXPECT_EQ(readFile(folder.file(name)), jpeg) << name;
    }
}

// A SOF marker of the given kind and precision in front of an otherwise
// plain JPEG's markers.
Bytes withFrame(const Bytes& jpeg, uint8_t marker, uint8_t precision) {
    Bytes out = jpeg;
    for (size_t i = 2; i + 4 < out.size(); ++i) {
        if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
            out[i + 1] = marker;
            out[i + 4] = precision;
            return out;
        }
    }
    return {};
}

// JPEGs a page cannot carry as they are, and records that cannot be
// saved: the target keeps its bytes.
TEST(CodedSave, RefusalsLeaveTheTargetAsItWas) {
    ScratchFolder folder;
    const std::string source = folder.file("source.pdf");
    ASSERT_EQ(saveBitmap(source, 24, 1, kSaveOptionPagePoints), kResultOk);
    const Bytes jpeg = imageStream(readFile(source));
    const std::string path = folder.file("target.pdf");
    ASSERT_EQ(saveCoded(path, jpeg, 1, kSaveOptionPagePoints), kResultOk);
    const Bytes before = readFile(path);
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t format;
        int32_t result;
    } const cases[] = {
        {"12-bit", withFrame(jpeg, 0xC1, 12), kSaveFormatJpeg, kResultNotOurFormat.code()},
        {"lossless", withFrame(jpeg, 0xC3, 8), kSaveFormatJpeg, kResultNotOurFormat.code()},
        {"arithmetic", withFrame(jpeg, 0xC9, 8), kSaveFormatJpeg, kResultNotOurFormat.code()},
        {"hierarchical", withFrame(jpeg, 0xC5, 8), kSaveFormatJpeg, kResultNotOurFormat.code()},
        {"cut in its markers", Bytes(jpeg.begin(), jpeg.begin() + 40), kSaveFormatJpeg,
         kResultNotOurFormat.code()},
        {"not a JPEG", bytesOf("\x89PNG\r\n\x1a\n....."), kSaveFormatJpeg,
         kResultNotOurFormat.code()},
        {"an LZW page", jpeg, kSaveFormatLzw, kResultInvalidRequest.code()},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        EXPECT_EQ(saveCoded(path, c.bytes, kPageAppend, kSaveOptionPagePoints, "", 72, c.format),
                  c.result)
            << c.what;
        EXPECT_EQ(readFile(path), before) << c.what;
    }
    // Records without what they need.
    SaveRequest request{};
    request.fileName = path.c_str();
    request.format = kSaveFormatJpeg;
    CodedImage image{};
    EXPECT_EQ(fltSaveCoded(&request, nullptr), kResultInvalidRequest);
    EXPECT_EQ(fltSaveCoded(nullptr, &image), kResultInvalidRequest);
    image.size = sizeof image - 1;
    image.coding = kCodedImageJpeg;
    image.bytes = jpeg.data();
    image.byteCount = static_cast<uint32_t>(jpeg.size());
    EXPECT_EQ(fltSaveCoded(&request, &image), kResultInvalidRequest);
    EXPECT_EQ(readFile(path), before);
}

} // namespace
