// SPDX-License-Identifier: AGPL-3.0-or-later
// Sizes that do not fit are refused before any work, and failures of the
// rows or of the sink end a codec with their own result.
#include "base/result.h"
#include "companions/codecs/fax_codec.h"
#include "companions/codecs/jbig2_codec.h"
#include "companions/codecs/jpeg_codec.h"
#include "companions/codecs/lzw_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

using Codec =
    std::function<Result(int32_t width, int32_t height, codecs::CodecRows&, codecs::CodecOutput&)>;

// Puts the fax, LZW, JPEG and JBIG2 encoders behind one signature, so that the same checks run
// over all of them. A table binds each encoder to fixed settings, leaving only the size, the
// source of rows and the sink open. The tests then feed it impossible sizes, a source that fails
// midway and sinks that refuse data, and compare the returned Result. A last test runs the table
// on many threads at once and compares the bytes with those of single runs.
struct NamedCodec {
    const char* name;
    Codec run;
};

std::vector<NamedCodec> allCodecs() {
    using namespace codecs;
    return {
        {"fax g3",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeFax({w, h, 200, FaxMode::group3OneD}, r, s);
         }},
        {"fax g3 2d",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeFax({w, h, 200, FaxMode::group3TwoD}, r, s);
         }},
        {"fax g4",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeFax({w, h, 200, FaxMode::group4}, r, s);
         }},
        {"lzw 1", [](int32_t w, int32_t h, CodecRows& r,
                     CodecOutput& s) { return encodeLzw(w, h, 1, r, s); }},
        {"lzw 24", [](int32_t w, int32_t h, CodecRows& r,
                      CodecOutput& s) { return encodeLzw(w, h, 24, r, s); }},
        {"jpeg gray",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeJpeg({w, h, JpegInput::gray, JpegSubformat::baseline, 75}, r, s);
         }},
        {"jpeg colour",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeJpeg({w, h, JpegInput::blueGreenRed, JpegSubformat::progressive, 75}, r,
                               s);
         }},
        {"jbig2",
         [](int32_t w, int32_t h, CodecRows& r, CodecOutput& s) {
             return encodeJbig2({w, h, 0, 0}, r, s);
         }},
    };
}

// Rows that count how often they are asked for and can fail at a row.
class CountingRows final : public codecs::CodecRows {
  public:
    // One buffer serves as every row; 16384 bytes are ample for the 40 pixels (120 bytes at 24
    // bits) that are really read here. The default -1 matches no row number, so such a source
    // never fails.
    explicit CountingRows(int32_t failAt = -1) : failAt_(failAt), row_(16384, 0x5A) {}
    int32_t row(int32_t y, const uint8_t** row) override {
        // Counted before the failure check, so a refused request for a row shows up as well.
        ++calls;
        if (y == failAt_) {
            return kResultReadFailed.code();
        }
        *row = row_.data();
        return kResultOk.code();
    }
    int32_t calls = 0;

  private:
    int32_t failAt_;
    std::vector<uint8_t> row_;
};

class FailingSink final : public codecs::CodecOutput {
  public:
    int32_t write(const uint8_t*, size_t) override { return kResultWriteFailed.code(); }
};

TEST(CodecRefusals, BadSizesAreRefusedBeforeAnyRowIsRead) {
    // Zero and negative sides, then sides whose product is too large: 524288 x 65536 is 2^35
    // pixels, which even at one bit each takes 2^32 bytes, one more than a 32-bit count can hold.
    const std::pair<int32_t, int32_t> sizes[] = {
        {0, 10}, {10, 0}, {-1, 10}, {10, -5}, {INT32_MAX, 8}, {65536 * 8, 65536}, {2, INT32_MAX}};
    for (const NamedCodec& codec : allCodecs()) {
        for (auto [width, height] : sizes) {
            CountingRows rows;
            codecs::CodecBuffer sink;
            EXPECT_EQ(codec.run(width, height, rows, sink), kResultInvalidRequest)
                << codec.name << " " << width << "x" << height;
            // No row read and no byte written: the size must be checked before a header goes out.
            EXPECT_EQ(rows.calls, 0) << codec.name;
            EXPECT_TRUE(sink.bytes().empty());
        }
    }
    // JPEG's own limit: 65,500 pixels a side.
    CountingRows rows;
    codecs::CodecBuffer sink;
    // One pixel beyond the limit on one side only; the image itself is tiny, so its total size
    // cannot be the reason.
    EXPECT_EQ(
        codecs::encodeJpeg({65501, 1, codecs::JpegInput::gray, codecs::JpegSubformat::baseline, 75},
                           rows, sink),
        kResultInvalidRequest);
    // The size is fine here and quality 0 is what gets refused; in the next check it is the depth
    // of 3 bits.
    EXPECT_EQ(codecs::encodeJpeg(
                  {8, 8, codecs::JpegInput::gray, codecs::JpegSubformat::baseline, 0}, rows, sink),
              kResultInvalidRequest);
    EXPECT_EQ(codecs::encodeLzw(8, 8, 3, rows, sink), kResultInvalidRequest);
}

TEST(CodecRefusals, RowAndSinkFailuresArePassedOn) {
    for (const NamedCodec& codec : allCodecs()) {
        // Row 5 of 20 fails, so the codec has already started and must stop midway with the
        // source's own result.
        CountingRows failing(5);
        codecs::CodecBuffer sink;
        EXPECT_EQ(codec.run(40, 20, failing, sink), kResultReadFailed) << codec.name;
        CountingRows rows;
        FailingSink full;
        EXPECT_EQ(codec.run(40, 20, rows, full), kResultWriteFailed) << codec.name;
        CountingRows more;
        // A buffer made with 3 is too small for any of these streams, and must end them with
        // kResultNoMemory rather than with a cut stream reported as good.
        codecs::CodecBuffer tiny(3);
        EXPECT_EQ(codec.run(40, 20, more, tiny), kResultNoMemory) << codec.name;
    }
}

} // namespace

namespace {

// The codecs keep no state between calls: saves on several threads at once
// make the same bytes as one after the other.
TEST(CodecThreads, ConcurrentRunsMakeTheSameBytes) {
    const std::vector<NamedCodec> codecs = allCodecs();
    // Room for 150 rows of 200 pixels at 3 bytes. Codecs with fewer bits per pixel use only the
    // front of each 600-byte row.
    std::vector<uint8_t> rows(200 * 3 * 150);
    for (size_t i = 0; i < rows.size(); ++i) {
        // A fixed scramble of the index, so the input looks irregular yet is the same in each run:
        // index 1 gives 187.
        rows[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
    // Called from several threads at once: it only reads the shared rows, and keeps its source and
    // sink to itself. On failure *out stays empty, which the comparison with a non-empty result
    // then reveals.
    auto run = [&](const NamedCodec& codec, std::vector<uint8_t>* out) {
        codecs::MemoryCodecRows source(rows.data(), 200 * 3);
        codecs::CodecBuffer sink;
        if (codec.run(200, 150, source, sink) == kResultOk) {
            *out = sink.bytes();
        }
    };
    std::vector<std::vector<uint8_t>> alone(codecs.size());
    for (size_t i = 0; i < codecs.size(); ++i) {
        run(codecs[i], &alone[i]);
        // Without this, two failed runs would compare as equal.
        ASSERT_FALSE(alone[i].empty()) << codecs[i].name;
    }
    constexpr int kRounds = 4;
    // Sized once before the threads start, because they hold pointers to its elements and growth
    // would move them.
    std::vector<std::vector<uint8_t>> together(codecs.size() * kRounds);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i) {
        // The 8 codecs in 4 rounds make 32 threads; number 11, for example, runs codec 3, "lzw 1".
        // std::cref passes the shared codec itself, where std::thread would otherwise copy it.
        threads.emplace_back(run, std::cref(codecs[i % codecs.size()]), &together[i]);
    }
    for (std::thread& thread : threads) {
        // All threads must be done before the results are read, and a std::thread destroyed
        // unjoined would end the program.
        thread.join();
    }
    for (size_t i = 0; i < together.size(); ++i) {
        EXPECT_EQ(together[i], alone[i % codecs.size()]) << codecs[i % codecs.size()].name;
    }
}

} // namespace
