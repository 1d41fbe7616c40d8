#include "pdfwrite/stream/ascii85_encoder.h"

#include "filter/abi/result.h"

Result Ascii85Encoder::flush() {
    if (outputCount_ == 0) {
        return kResultOk;
    }
    const Result result = next_.write(output_, outputCount_);
    outputCount_ = 0;
    return result;
}

// One character, then the line rule: a line feed follows the character
// placed at column 72 or later. The caller has made room for two bytes.
void Ascii85Encoder::place(uint8_t character) {
    output_[outputCount_++] = character;
    if (column_ >= kLineWidth) {
        output_[outputCount_++] = '\n';
        column_ = 0;
    } else {
        ++column_;
    }
}

// The first `characters` digits of the group in base 85, most significant
// first ("z" alone for a whole zero group).
Result Ascii85Encoder::putGroup(int32_t characters) {
    // Five characters and their line feeds at most.
    if (outputCount_ + 10 > kOutputSize) {
        if (auto r = flush(); !r.ok()) return r;
    }
    if (characters == 5 && group_ == 0) {
        place('z');
        return kResultOk;
    }
    uint8_t digits[5];
    uint32_t value = group_;
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(value % 85 + 33);
        value /= 85;
    }
    for (int i = 0; i < characters; ++i) {
        place(digits[i]);
    }
    return kResultOk;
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
    for (; i + 4 <= length; i += 4) {
        group_ = (static_cast<uint32_t>(data[i]) << 24) |
                 (static_cast<uint32_t>(data[i + 1]) << 16) |
                 (static_cast<uint32_t>(data[i + 2]) << 8) | data[i + 3];
        const Result result = putGroup(5);
        group_ = 0;
        if (!result.ok()) {
            return result;
        }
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
