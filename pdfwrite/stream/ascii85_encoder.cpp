#include "pdfwrite/stream/ascii85_encoder.h"

#include "filter/abi/result.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPair = 85 * 85;

// The two characters of every value below 85 x 85: its high and low digit
// in base 85, each plus 33. Built when the library is compiled.
struct DigitPairs {
    uint8_t characters[kPair][2];
};

constexpr DigitPairs makeDigitPairs() {
    DigitPairs pairs{};
    for (uint32_t v = 0; v < kPair; ++v) {
        pairs.characters[v][0] = static_cast<uint8_t>(v / 85 + 33);
        pairs.characters[v][1] = static_cast<uint8_t>(v % 85 + 33);
    }
    return pairs;
}

constexpr DigitPairs kDigitPairs = makeDigitPairs();

// The value in base 85, most significant digit first, each digit plus 33:
// two divisions by 85 x 85 and two looked-up pairs.
inline void digitsOf(uint32_t value, uint8_t* out) {
    const uint32_t high = value / kPair; // below 85 to the power 3
    const uint32_t low = value - high * kPair;
    const uint32_t top = high / kPair;
    const uint32_t middle = high - top * kPair;
    out[0] = static_cast<uint8_t>(top + 33);
    std::memcpy(out + 1, kDigitPairs.characters[middle], 2);
    std::memcpy(out + 3, kDigitPairs.characters[low], 2);
}

// The characters of one whole group: "z" for zero, else its five digits.
// Gives the count.
inline size_t encodeGroup(uint32_t value, uint8_t* out) {
    if (value == 0) {
        out[0] = 'z';
        return 1;
    }
    digitsOf(value, out);
    return 5;
}

inline uint32_t bigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// One whole group straight into output at count. Most groups end before
// column 72; the one that reaches it gets its line feed after the
// character there. The count and column live in the caller's locals: as
// members, every character stored (which may alias them) sent them back
// to memory.
inline void placeGroup(uint32_t value, uint8_t* output, size_t& count, int32_t& column) {
    constexpr int32_t kLineWidth = Ascii85Encoder::kLineWidth;
    uint8_t* out = output + count;
    const auto characters = static_cast<int32_t>(encodeGroup(value, out));
    if (column + characters - 1 < kLineWidth) {
        count += static_cast<size_t>(characters);
        column += characters;
        return;
    }
    // Characters up to and including the one at column 72.
    const int32_t before = kLineWidth - column + 1;
    for (int32_t k = characters; k > before; --k) {
        out[k] = out[k - 1];
    }
    out[before] = '\n';
    count += static_cast<size_t>(characters + 1);
    column = characters - before;
}

} // namespace

Result Ascii85Encoder::flush() {
    if (outputCount_ == 0) {
        return kResultOk;
    }
    const Result result = next_.write(output_, outputCount_);
    outputCount_ = 0;
    return result;
}

// Places characters under the line rule: a line feed follows the character
// placed at column 72 or later.
Result Ascii85Encoder::putCharacters(const uint8_t* characters, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (outputCount_ + 2 > kOutputSize) {
            if (auto r = flush(); !r.ok()) return r;
        }
        output_[outputCount_++] = characters[i];
        if (column_ >= kLineWidth) {
            output_[outputCount_++] = '\n';
            column_ = 0;
        } else {
            ++column_;
        }
    }
    return kResultOk;
}

// The first `characters` digits of the group in base 85, most significant
// first ("z" alone for a whole zero group).
Result Ascii85Encoder::putGroup(int32_t characters) {
    uint8_t digits[5];
    if (characters == 5) {
        return putCharacters(digits, encodeGroup(group_, digits));
    }
    digitsOf(group_, digits);
    return putCharacters(digits, static_cast<size_t>(characters));
}

Result Ascii85Encoder::write(const uint8_t* data, size_t length) {
    size_t i = 0;
    // Finish a group begun by an earlier piece.
    while (groupCount_ > 0 && i < length) {
        group_ |= static_cast<uint32_t>(data[i++]) << (8 * (3 - groupCount_));
        if (++groupCount_ == 4) {
            const Result result = putGroup(5);
            group_ = 0;
            groupCount_ = 0;
            if (!result.ok()) {
                return result;
            }
        }
    }
    // Whole groups, as many at a time as the output has room for (six
    // bytes each at most: five characters and a line feed).
    while (i + 4 <= length) {
        if (outputCount_ + kGroupRoom > kOutputSize) {
            if (auto r = flush(); !r.ok()) return r;
        }
        const size_t groups = std::min((length - i) / 4, (kOutputSize - outputCount_) / kGroupRoom);
        size_t count = outputCount_;
        int32_t column = column_;
        for (size_t g = 0; g < groups; ++g, i += 4) {
            placeGroup(bigEndian32(data + i), output_, count, column);
        }
        outputCount_ = count;
        column_ = column;
    }
    for (; i < length; ++i) {
        group_ |= static_cast<uint32_t>(data[i]) << (8 * (3 - groupCount_));
        ++groupCount_;
    }
    return kResultOk;
}

Result Ascii85Encoder::finish() {
    if (groupCount_ > 0) {
        // The missing bytes are zero; n bytes give n + 1 characters.
        const Result result = putGroup(groupCount_ + 1);
        group_ = 0;
        groupCount_ = 0;
        if (!result.ok()) {
            return result;
        }
    }
    static const uint8_t kLineFeed = '\n';
    static const uint8_t kEnd[] = {'~', '>', '\n'};
    if (auto r = flush(); !r.ok()) return r;
    if (column_ + 2 > kLineWidth) {
        if (auto r = next_.write(&kLineFeed, 1); !r.ok()) return r;
    }
    if (auto r = next_.write(kEnd, sizeof kEnd); !r.ok()) return r;
    return next_.finish();
}
