// SPDX-License-Identifier: AGPL-3.0-or-later
// Fax, LZW and JBIG2 streams decode exactly, in Poppler, MuPDF and
// Ghostscript (and JBIG2 in jbig2dec), to the rows they were made from.
#include "base/result.h"
#include "codec_checks.h"
#include "companions/codecs/fax_codec.h"
#include "companions/codecs/jbig2_codec.h"
#include "companions/codecs/lzw_codec.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace codectest;

namespace {

// Encodes small images with the fax, LZW and JBIG2 codecs and demands that decoding gives back the
// very same pixels. PSNR is infinite only when no pixel differs, so this constant is the value
// that exact decoding must reach. The fixture tests build an image, encode it, describe the stream
// in PDF entries and hand both to the shared reader check; the entries must agree with the
// encoder's settings, or a correct stream would decode wrongly. The last test needs no reader and
// compares the bytes of a JBIG2 stream.
constexpr double kExact = std::numeric_limits<double>::infinity();

struct Shape {
    int32_t width;
    int32_t height;
    const char* content; // "text", "noise", "white", "black"
};

// Odd widths (not a multiple of 8), one pixel, one row, a fax-machine width.
constexpr Shape kShapes[] = {
    {203, 61, "text"}, {1, 1, "black"},  {1, 1, "white"},    {9, 1, "noise"},    {1, 17, "noise"},
    {64, 9, "white"},  {64, 9, "black"}, {1728, 24, "text"}, {123, 45, "noise"},
};

// Any content other than "text", "noise" or "black" gives the blank page, which is how "white" is
// made. The fixed seeds give the same image in each run.
PackedImage bilevel(const Shape& shape) {
    const std::string content = shape.content;
    if (content == "text") {
        return textPage(shape.width, shape.height, 7);
    }
    if (content == "noise") {
        return noisePage(shape.width, shape.height, 11);
    }
    PackedImage image = blankImage(shape.width, shape.height, 1);
    if (content == "black") {
        // This also sets the unused bits at the end of a row: at 1 pixel wide, 7 bits of the byte
        // lie outside the image, and the codec must not let them show.
        for (auto& byte : image.bytes) {
            byte = 0xFF;
        }
    }
    return image;
}

std::string describe(const Shape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " " + shape.content;
}

class LosslessCodecs : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running at all.
        if (!haveReaders()) {
            GTEST_SKIP() << "pdfimages, mutool, gs and jbig2dec are needed";
        }
    }
    // Made anew for each test, as GoogleTest builds a fixture object per test; the cases within
    // one test overwrite each other's files in it.
    testsupport::ScratchFolder folder_;
};

TEST_F(LosslessCodecs, FaxModesDecodeExactly) {
    // The parameters are the /K entry for the reader. In PDF a positive K means mixed one- and
    // two-dimensional rows and a negative K means Group 4.
    struct Mode {
        codecs::FaxMode mode;
        const char* parameters;
    };
    const Mode modes[] = {
        {codecs::FaxMode::group3OneD, ""},
        {codecs::FaxMode::group3TwoD, "/K 1 "},
        {codecs::FaxMode::group4, "/K -1 "},
    };
    for (const Mode& mode : modes) {
        for (const Shape& shape : kShapes) {
            // The resolution is not part of the PDF entries, so with 0 as with 300 the same pixels
            // must come back.
            for (int32_t resolution : {0, 300}) {
                SCOPED_TRACE(describe(shape) + " K=" + mode.parameters + "dpi " +
                             std::to_string(resolution));
                const PackedImage image = bilevel(shape);
                codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
                codecs::CodecBuffer sink;
                codecs::FaxImage fax{shape.width, shape.height, resolution, mode.mode};
                ASSERT_EQ(codecs::encodeFax(fax, rows, sink), kResultOk);
                // /Columns is needed because the fax filter otherwise assumes 1728 pixels, which
                // fits only one of the shapes.
                const std::string entries =
                    "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
                    "/DecodeParms << " +
                    std::string(mode.parameters) + "/Columns " + std::to_string(shape.width) +
                    " >>";
                std::string why;
                // Ink is 1 in the source, while the fax filter by default delivers black as 0,
                // which /DeviceGray shows as black. So the picture expected is the one with
                // oneIsBlack.
                EXPECT_EQ(worstPsnrThroughReaders(image, pictureOf(image, true), entries,
                                                  sink.bytes(), folder_.path().string(), &why),
                          kExact)
                    << why;
            }
        }
    }
}

TEST_F(LosslessCodecs, LzwDecodesExactlyAtEveryDepth) {
    for (int32_t bits : {1, 2, 4, 8, 24}) {
        for (auto [width, height] : {std::pair{97, 33}, std::pair{1, 1}, std::pair{300, 2}}) {
            SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(width) + "x" +
                         std::to_string(height));
            // A depth of 24 means three components of 8 bits, hence the colour photo here and
            // /DeviceRGB with 8 bits in the entries below.
            const PackedImage image =
                bits == 24 ? photoPicture(width, height, 5) : grayPicture(width, height, bits, 5);
            codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
            codecs::CodecBuffer sink;
            ASSERT_EQ(codecs::encodeLzw(width, height, bits, rows, sink), kResultOk);
            const std::string entries =
                std::string(bits == 24 ? "/ColorSpace /DeviceRGB /BitsPerComponent 8"
                                       : "/ColorSpace /DeviceGray /BitsPerComponent " +
                                             std::to_string(bits)) +
                " /Filter /LZWDecode";
            std::string why;
            // LZW hands the samples on unchanged, so at 1 bit a 1 is white in /DeviceGray and
            // oneIsBlack is false.
            EXPECT_EQ(worstPsnrThroughReaders(image, pictureOf(image, false), entries, sink.bytes(),
                                              folder_.path().string(), &why),
                      kExact)
                << why;
        }
    }
}

TEST_F(LosslessCodecs, Jbig2DecodesExactlyInJbig2decAndPdfReaders) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    // Rows repeated many times over (typical prediction) and a page-sized
    // strip of text.
    shapes.push_back({640, 300, "text"});
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(describe(shape));
        const PackedImage image = bilevel(shape);
        codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
        codecs::CodecBuffer sink;
        ASSERT_EQ(codecs::encodeJbig2({shape.width, shape.height, 300, 300}, rows, sink),
                  kResultOk);
        Picture decoded;
        // Read directly first, without a PDF around it, so a fault in the stream can be told from
        // one in the wrapping. ASSERT, because without a decoded picture there is nothing to
        // compare.
        ASSERT_TRUE(decodeJbig2dec(sink.bytes(), folder_.path().string(), &decoded));
        EXPECT_EQ(firstDifference(pictureOf(image, true), decoded), -1) << "jbig2dec";
        std::string why;
        EXPECT_EQ(worstPsnrThroughReaders(
                      image, pictureOf(image, true),
                      "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                      sink.bytes(), folder_.path().string(), &why),
                  kExact)
            << why;
    }
}

// A plain TEST outside the fixture, so it also runs where the outside readers are not installed.
TEST(Jbig2Layout, SegmentsAreThePageAndOneGenericRegion) {
    const PackedImage image = textPage(100, 40, 3);
    codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
    codecs::CodecBuffer sink;
    ASSERT_EQ(codecs::encodeJbig2({100, 40, 300, 0}, rows, sink), kResultOk);
    const auto& b = sink.bytes();
    // Page header 11, page data 19, region header 11, fixed region data 26 and the 2 closing
    // bytes. It must come first, since the checks below index into the stream without looking at
    // its size.
    ASSERT_GT(b.size(), 11u + 19 + 11 + 26 + 2);
    // The resolution is given per metre: 300 / 0.0254 rounds to 11811, or 0x2E23. The vertical 0
    // passed to the encoder stays 0.
    const std::vector<uint8_t> page = {0,    0,    0,    0,    0x30, 0x00, 0x01, 0,
                                       0,    0,    19,                               // header
                                       0,    0,    0,    100,  0,    0,    0,    40, // size
                                       0,    0,    0x2E, 0x23, 0,    0,    0,    0,  // 11811 ppm, 0
                                       0x01, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 30), page);
    // The length is stored with its highest byte first. That byte is widened before the shift by
    // 24, which could otherwise reach the sign bit of an int.
    const uint32_t length = (uint32_t{b[37]} << 24) | (b[38] << 16) | (b[39] << 8) | b[40];
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 30, b.begin() + 37),
              (std::vector<uint8_t>{0, 0, 0, 1, 0x27, 0x00, 0x01}));
    // The region's data starts after 30 bytes of page segment and 11 of its own header, and must
    // run to the very end, so no further segment follows.
    EXPECT_EQ(length, b.size() - 41);
    // Starts with the region's width 100 and height 40, the same as the page, so the one region
    // covers it whole.
    const std::vector<uint8_t> region = {0,    0,    0,    100,  0,    0,    0,    40,  0,
                                         0,    0,    0,    0,    0,    0,    0,    0,   0x08,
                                         0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 41, b.begin() + 67), region);
    // The arithmetic-coded data closes with the marker FF AC.
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b.back(), 0xAC);
}

} // namespace
