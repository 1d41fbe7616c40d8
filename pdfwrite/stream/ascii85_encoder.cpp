#include "pdfwrite/stream/ascii85_encoder.h"

#include "filter/abi/result.h"

#include <algorithm>
#include <cstring>

namespace {

// The characters of one whole group: "z" for zero, else the value in base
// 85, most significant digit first, each digit plus 33. Gives the count.
inline size_t encodeGroup(uint32_t value, uint8_t* out) {
    if (value == 0) {
        out[0] = 'z';
        return 1;
    }
    for (int i = 4; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value % 85 + 33);
        value /= 85;
    }
    return 5;
}

inline uint32_t bigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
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
// placed at column 72 or later. Whole runs between two line feeds are
// copied at once.
Result Ascii85Encoder::putCharacters(const uint8_t* characters, size_t count) {
    while (count > 0) {
        // Characters up to and including the one at column kLineWidth.
        const size_t lineRoom = static_cast<size_t>(std::max(kLineWidth - column_, 0)) + 1;
        if (outputCount_ + 1 >= kOutputSize) {
            if (auto r = flush(); !r.ok()) return r;
        }
        // Leave room for the line feed.
        const size_t outputRoom = kOutputSize - outputCount_ - 1;
        const size_t n = std::min({count, lineRoom, outputRoom});
        std::memcpy(output_ + outputCount_, characters, n);
        outputCount_ += n;
        characters += n;
        count -= n;
        if (n == lineRoom) {
            output_[outputCount_++] = '\n';
            column_ = 0;
        } else {
            column_ += static_cast<int32_t>(n);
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
    uint32_t value = group_;
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(value % 85 + 33);
        value /= 85;
    }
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
    // Whole groups, a batch at a time.
    while (i + 4 <= length) {
        const size_t groups = std::min((length - i) / 4, kGroupsPerBatch);
        size_t count = 0;
        for (size_t g = 0; g < groups; ++g, i += 4) {
            count += encodeGroup(bigEndian32(data + i), characters_ + count);
        }
        if (auto r = putCharacters(characters_, count); !r.ok()) return r;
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
