// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/ascii85_encoder.h"

#include "base/result.h"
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

// Places the characters of a group begun in an earlier piece or of the
// last one under the line rule: a line feed follows the character placed
// at column 72, so a line takes runs of up to 73 characters.
Result Ascii85Encoder::putCharacters(const uint8_t* characters, size_t count) {
    while (count > 0) {
        // Room for at least one character and its line feed.
        if (kOutputSize - outputCount_ < 2) {
            if (auto r = flush(); !r.ok()) return r;
        }
        const size_t take = std::min(
            {count, static_cast<size_t>(kLineWidth + 1 - column_), kOutputSize - outputCount_ - 1});
        std::memcpy(output_ + outputCount_, characters, take);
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
    // Whole groups: their characters straight into the output, lines and
    // all, as many as it has room for.
    while (i + 4 <= length) {
        const size_t groups =
            std::min((length - i) / 4, ascii85::groupsFittingLined(kOutputSize - outputCount_));
        if (groups == 0) {
            if (auto r = flush(); !r.ok()) return r;
            continue;
        }
        outputCount_ +=
            ascii85::encodeGroupsInLines(data + i, groups, output_ + outputCount_, column_);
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
