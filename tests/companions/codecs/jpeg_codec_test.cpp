// SPDX-License-Identifier: AGPL-3.0-or-later
// JPEG streams of every subformat, gray and colour, read back by Poppler,
// MuPDF and Ghostscript close to the source; blue-green-red input makes the
// same stream as red-green-blue.
#include "base/result.h"
#include "codec_checks.h"
#include "companions/codecs/format_codes.h"
#include "companions/codecs/jpeg_codec.h"

#include <gtest/gtest.h>

using namespace codectest;

namespace {

// Encodes generated photos and gray images as JPEG in the three subformats listed here, and checks
// the result from two sides. Where the outside readers are installed, the decoded picture must
// come close to the source; the other tests look at the bytes, the markers and the quality mapping
// and need no reader. Most go through one helper, which encodes from memory and returns the
// finished stream.
const codecs::JpegSubformat kSubformats[] = {codecs::JpegSubformat::baseline,
                                             codecs::JpegSubformat::progressive,
                                             codecs::JpegSubformat::highQuality};

Bytes encode(const PackedImage& image, codecs::JpegInput input, codecs::JpegSubformat subformat,
             int32_t quality) {
    // The source gets a pointer and a stride but no length, so the image must hold at least height
    // rows of stride bytes.
    codecs::MemoryCodecRows rows(image.bytes.data(), image.stride);
    codecs::CodecBuffer sink;
    codecs::JpegImage jpeg{image.width, image.height, input, subformat, quality};
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(codecs::encodeJpeg(jpeg, rows, sink), kResultOk);
    return sink.bytes();
}

TEST(JpegCodec, ReadersSeeThePictureAtTheDefaultQuality) {
    if (!haveReaders()) {
        GTEST_SKIP() << "pdfimages, mutool and gs are needed";
    }
    testsupport::ScratchFolder folder;
    // Neither side is a multiple of 8 (331 = 41 * 8 + 3, 207 = 25 * 8 + 7), so the blocks at the
    // right and bottom edges are only partly filled.
    const PackedImage photo = photoPicture(331, 207, 9);
    const PackedImage gray = grayPicture(331, 207, 8, 9);
    for (codecs::JpegSubformat subformat : kSubformats) {
        const int32_t quality = codecs::jpegQualityForValue(2, subformat);
        SCOPED_TRACE(static_cast<int>(subformat));
        std::string why;
        const double colour = worstPsnrThroughReaders(
            photo, pictureOf(photo, false),
            "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
            encode(photo, codecs::JpegInput::redGreenBlue, subformat, quality),
            folder.path().string(), &why);
        // JPEG loses detail, so a floor of 30 dB takes the place of equality. The -1 of a failed
        // reader falls below it too.
        EXPECT_GE(colour, 30.0) << why;
        const double grayPsnr = worstPsnrThroughReaders(
            gray, pictureOf(gray, false),
            "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
            encode(gray, codecs::JpegInput::gray, subformat, quality), folder.path().string(),
            &why);
        EXPECT_GE(grayPsnr, 30.0) << why;
    }
}

TEST(JpegCodec, BlueGreenRedRowsGiveTheSameStream) {
    const PackedImage photo = photoPicture(64, 48, 4);
    const PackedImage swapped = swappedRedBlue(photo);
    for (codecs::JpegSubformat subformat : kSubformats) {
        // Swapping the bytes and naming the swapped order must cancel out, so the streams are
        // compared byte for byte.
        EXPECT_EQ(encode(photo, codecs::JpegInput::redGreenBlue, subformat, 75),
                  encode(swapped, codecs::JpegInput::blueGreenRed, subformat, 75));
    }
}

TEST(JpegCodec, SubformatsDifferInSamplingAndTables) {
    const PackedImage photo = photoPicture(160, 120, 4);
    auto markerPresent = [](const Bytes& b, uint8_t marker) {
        // Writing i + 1 < size keeps b[i + 1] in range and copes with an empty stream, where size
        // - 1 would wrap. Coded JPEG data follows an FF with 00 or a restart marker, so C0 and C2
        // do not turn up inside it.
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == marker) {
                return true;
            }
        }
        return false;
    };
    // Start-of-frame: C0 baseline, C2 progressive.
    const Bytes baseline =
        encode(photo, codecs::JpegInput::redGreenBlue, codecs::JpegSubformat::baseline, 75);
    const Bytes progressive =
        encode(photo, codecs::JpegInput::redGreenBlue, codecs::JpegSubformat::progressive, 75);
    const Bytes high =
        encode(photo, codecs::JpegInput::redGreenBlue, codecs::JpegSubformat::highQuality, 90);
    EXPECT_TRUE(markerPresent(baseline, 0xC0));
    EXPECT_TRUE(markerPresent(progressive, 0xC2));
    EXPECT_TRUE(markerPresent(high, 0xC0));
    EXPECT_GT(high.size(), baseline.size());
}

TEST(JpegCodec, QualityValuesMapToLibjpegQualities) {
    using codecs::JpegSubformat;
    // Values up to 0 give the default 75; 1 to 4 are steps (50, 75, 85, 95); from 5 on the value
    // is the quality itself, capped at 100.
    const std::pair<int32_t, int32_t> table[] = {{-5, 75},   {0, 75},    {1, 50},      {2, 75},
                                                 {3, 85},    {4, 95},    {5, 5},       {60, 60},
                                                 {100, 100}, {101, 100}, {100000, 100}};
    for (auto [value, quality] : table) {
        EXPECT_EQ(codecs::jpegQualityForValue(value, JpegSubformat::baseline), quality) << value;
    }
    // Only the default differs for high quality: 0 gives 90, while an explicit 2 still means 75.
    EXPECT_EQ(codecs::jpegQualityForValue(0, JpegSubformat::highQuality), 90);
    EXPECT_EQ(codecs::jpegQualityForValue(2, JpegSubformat::highQuality), 75);
}

} // namespace
