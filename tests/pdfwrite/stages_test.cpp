// SPDX-License-Identifier: AGPL-3.0-or-later
// The stream stages alone: ASCII85 and ASCIIHex against decoders written
// here, RC4 across pieces, the file sink's limits and short writes.
#include "base/result.h"
#include "kernel/test_hooks.h"
#include "pdfcrypt/security_handler.h"
#include "pdfwrite/stream/ascii85_encoder.h"
#include "pdfwrite/stream/ascii85_groups.h"
#include "pdfwrite/stream/ascii_hex_encoder.h"
#include "pdfwrite/stream/counting_stage.h"
#include "pdfwrite/stream/hex_digits.h"
#include "pdfwrite/stream/kernel_file_sink.h"
#include "pdfwrite/stream/rc4_stage.h"
#include "support/test_support.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Tests each output stage by feeding it the same bytes in differently sized pieces and comparing
// the result with a plain computation done here. StringSink ends the encoder and cipher chains: it
// gathers what a stage passes on and counts the writes and finishes that reach it. The ASCII85
// tests go through encode85 and judge its text with decode85 or reference85, or call the group
// coders directly. The file sink tests write through kernel file handles in a scratch folder and
// read the file back.
class StringSink final : public ByteSink {
  public:
    Result write(const uint8_t* data, size_t length) override {
        text.append(reinterpret_cast<const char*>(data), length);
        ++writes;
        return kResultOk;
    }
    Result finish() override {
        ++finishes;
        return kResultOk;
    }
    std::string text;
    int writes = 0;
    int finishes = 0;
};

// Decoder of ASCII85 as a reader sees it: white space ignored, "z" for a
// zero group, a partial last group padded with "u".
std::vector<uint8_t> decode85(const std::string& text, bool& ended) {
    std::vector<uint8_t> out;
    // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the value is kept in
    // 64.
    uint64_t value = 0;
    int count = 0;
    ended = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == ' ' || c == '\r') {
            continue;
        }
        if (c == '~') {
            // The marker counts only when ">" directly follows "~"; decoding stops here either
            // way.
            ended = i + 1 < text.size() && text[i + 1] == '>';
            break;
        }
        // Only a "z" between groups is the short form; inside a group it would fall through to the
        // digit arithmetic.
        if (c == 'z' && count == 0) {
            out.insert(out.end(), 4, 0);
            continue;
        }
        value = value * 85 + static_cast<uint64_t>(c - 33);
        if (++count == 5) {
            for (int k = 3; k >= 0; --k) {
                out.push_back(static_cast<uint8_t>(value >> (8 * k)));
            }
            value = 0;
            count = 0;
        }
    }
    // A partial group of count characters stands for count - 1 bytes. Padding with 84, the digit
    // "u", keeps the leading bytes from coming out too low: "s8W*" becomes 0xffffff54, whose first
    // three bytes are the 255, 255, 255 that were encoded.
    if (count > 0) {
        for (int k = count; k < 5; ++k) {
            value = value * 85 + 84;
        }
        for (int k = 0; k < count - 1; ++k) {
            out.push_back(static_cast<uint8_t>(value >> (8 * (3 - k))));
        }
    }
    return out;
}

// The same length and seed give the same bytes on every run. Bytes 8 to 15, 32 to 39 and so on are
// zero, which makes two whole zero groups in each run that isn't cut short by the end.
std::vector<uint8_t> sampleBytes(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345u + static_cast<uint32_t>(seed);
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, as the generator needs. The top byte is taken below because
        // the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        // Runs of zeros now and then, so that "z" groups show.
        v[i] = (i / 8) % 3 == 1 ? 0 : static_cast<uint8_t>(x >> 24);
    }
    return v;
}

// Empty input skips the loop, so finish alone produces the text. The piece size must not be zero,
// or the loop would never advance.
std::string encode85(const std::vector<uint8_t>& input, size_t piece, int32_t column) {
    StringSink sink;
    Ascii85Encoder encoder(sink, column);
    for (size_t at = 0; at < input.size(); at += piece) {
        const size_t n = std::min(piece, input.size() - at);
        EXPECT_EQ(encoder.write(input.data() + at, n), kResultOk);
    }
    EXPECT_EQ(encoder.finish(), kResultOk);
    // The encoder has to pass finish on to its sink exactly once.
    EXPECT_EQ(sink.finishes, 1);
    return sink.text;
}

// Lengths 0 to 9 cover empty input, one and two full groups, and tails of one to three bytes.
// Pieces that aren't multiples of four make the encoder carry leftover bytes from one write to the
// next.
TEST(Ascii85, RoundTripsEveryShortLengthAndPieceSize) {
    for (size_t n = 0; n <= 9; ++n) {
        for (size_t piece : {1u, 2u, 3u, 5u, 7u, 1000u}) {
            const std::vector<uint8_t> input = sampleBytes(n, static_cast<int>(piece));
            for (int32_t column :
                 {Ascii85Encoder::kRowsStartColumn, Ascii85Encoder::kCompressedBlockStartColumn}) {
                const std::string text = encode85(input, piece, column);
                bool ended = false;
                EXPECT_EQ(decode85(text, ended), input) << n << " " << piece;
                EXPECT_TRUE(ended);
                EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
            }
        }
    }
    // Large input in odd pieces, through the 1,024-byte output buffer.
    const std::vector<uint8_t> big = sampleBytes(10007, 3);
    bool ended = false;
    // 10,007 bytes are 2,501 groups and a tail of three.
    EXPECT_EQ(decode85(encode85(big, 333, 0), ended), big);
}

// The encoding one character at a time: each character placed, then a
// line feed when it stood at column 72 or later.
std::string reference85(const std::vector<uint8_t>& input, int32_t column) {
    std::string out;
    // The lambda changes the column parameter itself, so the position carries over from group to
    // group and is still there for the end marker. Columns 0 to 72 hold 73 characters.
    auto place = [&](char c) {
        out += c;
        if (column >= 72) {
            out += '\n';
            column = 0;
        } else {
            ++column;
        }
    };
    auto group = [&](uint32_t value, int characters) {
        // Only a full group may shrink to "z". A partial group of zeros keeps its digits, because
        // its length tells the reader how many bytes it holds.
        if (characters == 5 && value == 0) {
            place('z');
            return;
        }
        char digits[5];
        // Division yields the last digit first, so the array is filled from the back.
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>(value % 85 + 33);
            value /= 85;
        }
        for (int i = 0; i < characters; ++i) {
            place(digits[i]);
        }
    };
    size_t i = 0;
    for (; i + 4 <= input.size(); i += 4) {
        group((uint32_t{input[i]} << 24) | (uint32_t{input[i + 1]} << 16) |
                  (uint32_t{input[i + 2]} << 8) | input[i + 3],
              5);
    }
    // The tail's bytes take the high end of the value with zeros below, and n bytes give n + 1
    // characters. A single zero byte therefore becomes "!!".
    if (i < input.size()) {
        uint32_t value = 0;
        for (size_t k = i; k < input.size(); ++k) {
            value |= uint32_t{input[k]} << (8 * (3 - (k - i)));
        }
        group(value, static_cast<int>(input.size() - i) + 1);
    }
    // The two marker characters must stay together on a line: from column 70 they still fit, from
    // 71 they move to a new line.
    if (column + 2 > 72) {
        out += '\n';
    }
    return out + "~>\n";
}

// The groups' characters, four at a time where the processor can, against
// base 85 done digit by digit: values at the edges of the divisions, and
// zero groups at every place of a run of four and in the tail.
TEST(Ascii85, GroupsAgreeWithPlainBase85) {
    std::vector<uint32_t> values = {1,
                                    84,
                                    85,
                                    7224,
                                    7225,
                                    614124,
                                    614125,
                                    52200624,
                                    52200625,
                                    0x7fffffff,
                                    0x80000000,
                                    0xfffffffe,
                                    0xffffffff,
                                    594473u * 7225u,
                                    594474u * 7225u};
    uint32_t seed = 7;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Zeros are scattered through the random values as well, so short groups also occur deep
        // inside the run.
        values.push_back(i % 97 == 0 ? 0 : seed ^ (seed << 7));
    }
    // The list holds 4,015 values, three more than a multiple of four, so the last index lies in
    // the tail left over after runs of four.
    for (size_t zeroAt : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, values.size() - 1}) {
        std::vector<uint32_t> run = values;
        run[zeroAt] = 0;
        std::vector<uint8_t> bytes;
        std::string expected;
        for (uint32_t v : run) {
            // The coder reads each group's most significant byte first.
            bytes.insert(bytes.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                       static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
            if (v == 0) {
                expected += 'z';
                continue;
            }
            char digits[5];
            for (int d = 4; d >= 0; --d, v /= 85) {
                digits[d] = static_cast<char>(v % 85 + 33);
            }
            expected.append(digits, 5);
        }
        // The counts 1 and 3 are less than a run of four, and 5 and 9 leave one group after whole
        // runs.
        for (size_t groups : {size_t{1}, size_t{3}, size_t{5}, size_t{9}, run.size()}) {
            std::vector<uint8_t> out(groups * ascii85::kGroupCharacters);
            const size_t count = ascii85::encodeGroups(bytes.data(), groups, out.data());
            // Since "z" is one character, the expected prefix depends on where the zeros lie:
            // three groups with a zero at index 1 give 5 + 1 + 5 = 11 characters.
            size_t wanted = 0; // characters of the first `groups` groups
            for (size_t g = 0; g < groups; ++g) {
                wanted += run[g] == 0 ? 1 : 5;
            }
            const std::string want = expected.substr(0, wanted);
            ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)),
                      want)
                << groups << " groups, zero at " << zeroAt;
        }
    }
}

// The lined characters at every coder width the processor has, from every
// column a line can be at, against the plain characters broken one by one:
// line ends fall at every place of a run of four or eight groups, and zero
// groups alone and in runs.
TEST(Ascii85, GroupsInLinesAgreeAtEveryWidthAndColumn) {
    // Each width up to the widest available is tested, so a processor with eight lanes also runs
    // the four-lane and single-lane coders.
    std::vector<ascii85::Lanes> widths = {ascii85::Lanes::One};
    if (ascii85::widestLanes() != ascii85::Lanes::One) {
        widths.push_back(ascii85::Lanes::Four);
    }
    if (ascii85::widestLanes() == ascii85::Lanes::Eight) {
        widths.push_back(ascii85::Lanes::Eight);
    }
    // No zero group but three: one alone, then two together.
    std::vector<uint8_t> bytes(4 * 301);
    uint32_t seed = 5;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        // The shift binds before the or, so each byte is odd. No group can be zero by chance, only
        // those cleared below.
        b = static_cast<uint8_t>(seed >> 24 | 1);
    }
    // Groups are four bytes long: this clears group 200, and the next line groups 203 and 204.
    // Only the run of 301 groups reaches them.
    std::fill(bytes.begin() + 4 * 200, bytes.begin() + 4 * 201, 0);
    std::fill(bytes.begin() + 4 * 203, bytes.begin() + 4 * 205, 0);
    std::vector<uint8_t> plain(bytes.size() / 4 * ascii85::kGroupCharacters);
    for (size_t groups : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{301}}) {
        // The unbroken characters are the basis for the expected lines, so this test relies on
        // encodeGroups, which the previous test checks against plain division.
        const size_t count = ascii85::encodeGroups(bytes.data(), groups, plain.data());
        for (int32_t start = 0; start <= ascii85::kLastColumn; ++start) {
            std::string expected;
            int32_t column = start;
            for (size_t i = 0; i < count; ++i) {
                expected += static_cast<char>(plain[i]);
                // The comparison uses the column before it is raised: the character at the last
                // column is followed by the line feed, and the next one starts at 0.
                if (column++ == ascii85::kLastColumn) {
                    expected += '\n';
                    column = 0;
                }
            }
            for (ascii85::Lanes lanes : widths) {
                std::vector<uint8_t> out(ascii85::linedCharactersBound(groups));
                // The coder takes the starting column through this variable and leaves the ending
                // one in it, so it is set afresh for every width.
                int32_t at = start;
                const size_t n =
                    ascii85::encodeGroupsInLines(bytes.data(), groups, out.data(), at, lanes);
                ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
                          expected)
                    << groups << " groups from column " << start << ", lanes "
                    << static_cast<int>(lanes);
                // A wrong column would not show in this text but would misplace the line ends of
                // whatever is coded next.
                EXPECT_EQ(at, column);
            }
        }
    }
}

TEST(Ascii85, SameBytesWhateverThePieces) {
    // Longer than the encoder's batches and its output buffer, with zero
    // runs, so that lines, "z" groups and batch ends fall at every offset.
    for (size_t n : {size_t{0}, size_t{5}, size_t{4097}, size_t{70001}}) {
        const std::vector<uint8_t> input = sampleBytes(n, static_cast<int>(n));
        for (int32_t column :
             {Ascii85Encoder::kRowsStartColumn, Ascii85Encoder::kCompressedBlockStartColumn}) {
            const std::string expected = reference85(input, column);
            // Pieces of 4,097 and 16,385 bytes are one more than a multiple of four, so successive
            // writes begin at different places within a group. The 70,001-byte piece passes each
            // input in a single write.
            for (size_t piece : {1u, 3u, 7650u, 4097u, 16385u, 70001u}) {
                EXPECT_EQ(encode85(input, piece, column), expected)
                    << n << " bytes in pieces of " << piece << " from column " << column;
            }
        }
    }
}

TEST(Ascii85, PublishedEdgeCases) {
    EXPECT_EQ(encode85({0, 0, 0, 0}, 4, 0), "z~>\n");
    // The fifth zero is a partial group, so it is written as "!!" and not as a second "z".
    EXPECT_EQ(encode85({0, 0, 0, 0, 0}, 5, 0), "z!!~>\n");
    EXPECT_EQ(encode85({255, 255, 255}, 3, 0), "s8W*~>\n");
    EXPECT_EQ(encode85({}, 1, 0), "~>\n");
    // Starting at column 2 with no data still leaves room for the marker, so no line feed comes
    // before it.
    EXPECT_EQ(encode85({}, 1, 2), "~>\n");
}

TEST(Ascii85, LineBreaksAfterThe73rdCharacterOrThe71stForBlocks) {
    // 4-byte groups of 0x01010101 give five characters each, never "z".
    const std::vector<uint8_t> input(4 * 60, 1); // 300 characters
    // From column 0 the first line has 73 characters; from column 2 it has 71, as two columns
    // already count as used. Later lines start at 0 in both cases.
    for (int32_t column : {0, 2}) {
        const std::string text = encode85(input, 17, column);
        std::vector<size_t> lines;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                lines.push_back(i - start);
                start = i + 1;
            }
        }
        const size_t first = column == 0 ? 73 : 71;
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], first);
        EXPECT_EQ(lines[1], 73u);
        EXPECT_EQ(lines[2], 73u);
        // 300 characters: the rest and then "~>" on the last line.
        const size_t rest = 300 - first - 2 * 73 - 73;
        EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
        // Four full lines come before the last. From column 0 that leaves 300 - 4 * 73 = 8
        // characters, from column 2 it leaves 10, so with the marker the last line is 10 or 12
        // long.
        EXPECT_EQ(lines.back(), rest + 2);
    }
    // A line that ends at column 71 or 72 gets the marker on its own line.
    const std::vector<uint8_t> seventyTwo(4 * 14 + 1, 1); // 70 + 2 characters
    // The 72 characters fill columns 0 to 71 without a break. The marker would then start at
    // column 72, so a line feed goes first.
    const std::string text = encode85(seventyTwo, 57, 0);
    EXPECT_EQ(text.substr(text.size() - 4), "\n~>\n");
}

TEST(AsciiHex, RowsGetOneLineEachAndBlocksNone) {
    for (size_t n = 0; n <= 9; ++n) {
        const std::vector<uint8_t> input = sampleBytes(n, 1);
        StringSink rows;
        AsciiHexEncoder rowEncoder(rows, AsciiHexEncoder::LineEnds::AfterEachPiece);
        // With n = 0 this is still one piece, so the row text is a lone line end.
        EXPECT_EQ(rowEncoder.write(input.data(), n), kResultOk);
        EXPECT_EQ(rowEncoder.finish(), kResultOk);
        std::string expected;
        char digits[3];
        for (uint8_t b : input) {
            std::snprintf(digits, sizeof digits, "%02x", b);
            expected += digits;
        }
        EXPECT_EQ(rows.text, expected + "\n");
        StringSink block;
        AsciiHexEncoder blockEncoder(block, AsciiHexEncoder::LineEnds::None);
        // Pieces of two bytes show that a block's digits join without a gap. For n = 0 nothing is
        // written and the text stays empty.
        for (size_t i = 0; i < n; i += 2) {
            EXPECT_EQ(blockEncoder.write(input.data() + i, std::min<size_t>(2, n - i)), kResultOk);
        }
        EXPECT_EQ(blockEncoder.finish(), kResultOk);
        EXPECT_EQ(block.text, expected);
    }
    // 1,500 bytes of a block: 2,048 digits, then 952, no line end.
    const std::vector<uint8_t> input = sampleBytes(1500, 2);
    StringSink block;
    AsciiHexEncoder encoder(block, AsciiHexEncoder::LineEnds::None);
    EXPECT_EQ(encoder.write(input.data(), input.size()), kResultOk);
    EXPECT_EQ(block.text.size(), 3000u);
    EXPECT_EQ(block.writes, 2);
    EXPECT_EQ(block.text.find('\n'), std::string::npos);
}

// Every byte value, at every offset from a 16-byte run's start and with
// tails of every length, by both coders.
TEST(AsciiHex, DigitsAgreeWithPrintfAtBothWidths) {
    std::vector<uint8_t> input(256 + 47);
    for (size_t i = 0; i < input.size(); ++i) {
        // Because 167 is odd, any 256 consecutive bytes hold each value once. The longest run from
        // any offset is at least 303 - 15 = 288 bytes, so it always includes them all.
        input[i] = static_cast<uint8_t>(i * 167 + 13);
    }
    std::string expected;
    char digits[3];
    for (uint8_t b : input) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        expected += digits;
    }
    // Where the wide coder isn't available, the second pass repeats the narrow one.
    for (bool wide : {false, hexdigits::wideCoderAvailable()}) {
        for (size_t offset = 0; offset < 16; ++offset) {
            // Lengths of 15, 16 and 17 lie on both sides of one 16-byte run, and 31 leaves the
            // longest possible tail after one.
            for (size_t length : {size_t{0}, size_t{15}, size_t{16}, size_t{17}, size_t{31},
                                  input.size() - offset}) {
                std::vector<uint8_t> out(2 * length);
                hexdigits::encode(input.data() + offset, length, out.data(), wide);
                // Each byte has two digits, so offsets double: 15 bytes from offset 3 match 30
                // characters from position 6.
                ASSERT_EQ(std::string(out.begin(), out.end()),
                          expected.substr(2 * offset, 2 * length))
                    << "from " << offset << ", " << length << " bytes, wide " << wide;
            }
        }
    }
}

TEST(Rc4Stage, PiecesShareOneKeystream) {
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    // Longer than the stage's own pieces, so that its piece ends fall
    // inside the caller's.
    const std::vector<uint8_t> input = sampleBytes(40000, 4);
    std::vector<uint8_t> whole = input;
    // rc4Apply works in place, so it gets a copy and the plain input stays usable for the stage.
    rc4Apply(key, sizeof key, whole.data(), whole.size());
    for (size_t piece : {1u, 7u, 7650u, 16385u, 40000u}) {
        StringSink sink;
        // The keystream moves on with every byte, so each piece size needs a new stage that starts
        // from the key. A stage that restarted at each write would match only in its first piece.
        Rc4Stage stage(key, sizeof key, sink);
        for (size_t at = 0; at < input.size(); at += piece) {
            EXPECT_EQ(stage.write(input.data() + at, std::min(piece, input.size() - at)),
                      kResultOk);
        }
        EXPECT_EQ(stage.finish(), kResultOk);
        EXPECT_EQ(std::vector<uint8_t>(sink.text.begin(), sink.text.end()), whole) << piece;
    }
}

TEST(KernelFileSink, RefusesToPassTheLimitAndReportsShortWrites) {
    ScratchFolder folder;
    const std::string path = folder.file("sink");
    const int32_t h =
        kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
    ASSERT_NE(h, kKernelNoHandle);
    {
        // This sink starts at offset 0 and may not go past 10. The counting stage in front shows
        // that refused bytes aren't counted.
        KernelFileSink sink(h, 0, 10);
        CountingStage count(sink);
        const uint8_t data[16] = {};
        EXPECT_EQ(count.write(data, 6), kResultOk);
        // 6 + 5 = 11 would pass the limit, so the whole piece is refused and nothing of it is
        // kept. The 4 bytes after it still fit, as reaching exactly 10 is allowed.
        EXPECT_EQ(count.write(data, 5), kResultInvalidRequest);
        EXPECT_EQ(count.write(data, 4), kResultOk);
        EXPECT_EQ(count.count(), 10);
        EXPECT_EQ(sink.position(), 10);
        EXPECT_EQ(count.finish(), kResultOk);
    }
    {
        // Continues on the same handle at offset 10, where the first sink ended.
        KernelFileSink sink(h, 10);
        // Lets three more bytes through before writes fall short.
        kernelFaultWritesAfter(3);
        const uint8_t data[8] = {};
        // Small pieces are gathered: the short write shows when they go out.
        EXPECT_EQ(sink.write(data, 8), kResultOk);
        EXPECT_EQ(sink.finish(), kResultWriteFailed);
        // The fault setting outlives this sink, so it is reset before other writes are made.
        kernelFaultWritesAfter(-1);
    }
    kernelFileClose(h);
    // The first sink's 10 bytes plus the 3 written before the fault.
    EXPECT_EQ(readFile(path).size(), 13u);
}

TEST(KernelFileSink, SameFileWhateverThePiecesAndTheStart) {
    ScratchFolder folder;
    // More than a few 64 KiB spans, so that pieces are gathered, split at
    // the boundaries and written straight through.
    const std::vector<uint8_t> input = sampleBytes(300000, 9);
    // 65,535 is one byte short of a 64 KiB boundary, so the first span there takes a single byte.
    for (int64_t start : {0, 100, 65535}) {
        for (size_t piece : {1u, 7650u, 65536u, 65537u, 200000u, 300000u}) {
            const std::string path = folder.file("pieces");
            const int32_t h =
                kernelFileOpen(path.c_str(), kKernelOpenReadWriteCreate, kKernelPermissionWrite);
            ASSERT_NE(h, kKernelNoHandle);
            // Every round uses the same path. Emptying the file keeps bytes of an earlier round
            // from hiding ones the sink failed to write.
            ASSERT_EQ(kernelFileSetLength(h, 0), 1);
            const std::vector<uint8_t> lead(static_cast<size_t>(start), 'L');
            // Filling the space before the start with "L" shows whether the sink disturbs what is
            // already there. For start 0 this writes nothing and returns 0.
            ASSERT_EQ(kernelFileWrite(h, lead.data(), static_cast<int32_t>(start)), start);
            {
                KernelFileSink sink(h, start);
                for (size_t at = 0; at < input.size(); at += piece) {
                    ASSERT_EQ(sink.write(input.data() + at, std::min(piece, input.size() - at)),
                              kResultOk);
                }
                // The position counts all bytes accepted, including those still gathered in
                // memory, so it is right even before finish.
                EXPECT_EQ(sink.position(), start + static_cast<int64_t>(input.size()));
                // Gathered bytes go out here at the latest, so finish has to come before the
                // handle is closed and the file read back.
                EXPECT_EQ(sink.finish(), kResultOk);
            }
            kernelFileClose(h);
            Bytes expected(lead.begin(), lead.end());
            expected.insert(expected.end(), input.begin(), input.end());
            EXPECT_EQ(readFile(path), expected) << "start " << start << ", pieces of " << piece;
        }
    }
}

} // namespace
