#include "pdfwrite/stream/ascii85_encoder.h"

#include "filter/abi/result.h"
#include "pdfwrite/stream/ascii85_groups.h"

#include <algorithm>
#include <cstring>

Result Ascii85Encoder::flush() {
    if (outputCount_ == 0) {
        return kResultOk;
    }
    const Result result = next_.write(output_, outputCount_);
    outputCount_ = 0;
    return result;
}

// Places characters under the line rule: a line feed follows the character
// placed at column 72, so a line takes runs of up to 73 characters.
Result Ascii85Encoder::putCharacters(const uint8_t* characters, size_t count) {
    while (count > 0) {
        // Room for at least one character and its line feed.
        if (kOutputSize - outputCount_ < 2) {
            if (auto r = flush(); !r.ok()) return r;
        }
        const size_t take = std::min(
            {count, static_cast<size_t>(kLineWidth + 1 - column_), kOutputSize - outputCount_ - 1});
        constexpr auto kWholeLine = static_cast<size_t>(kLineWidth + 1);
        if (take == kWholeLine) {
            // Most runs: a copy of known length, done in place of a call.
            std::memcpy(output_ + outputCount_, characters, kWholeLine);
        } else {
            std::memcpy(output_ + outputCount_, characters, take);
        }
        outputCount_ += take;
        column_ += static_cast<int32_t>(take);
        characters += take;
        count -= take;
        if (column_ > kLineWidth) {
            output_[outputCount_++] = '\n';
            column_ = 0;
        }
    }
    return kResultOk;
}

// The first `characters` digits of the group in base 85, most significant
// first ("z" alone for a whole zero group).
Result Ascii85Encoder::putGroup(int32_t characters) {
    uint8_t digits[ascii85::kGroupCharacters];
    if (characters == 5 && group_ == 0) {
        digits[0] = 'z';
        return putCharacters(digits, 1);
    }
    ascii85::digitsOf(group_, digits);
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
    // Whole groups: their characters a run at a time, then the lines.
    while (i + 4 <= length) {
        const size_t groups = std::min((length - i) / 4, kRunGroups);
        const size_t count = ascii85::encodeGroups(data + i, groups, run_);
        if (auto r = putCharacters(run_, count); !r.ok()) return r;
        i += 4 * groups;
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
