#include "pdfwrite/stream/ascii85_encoder.h"

#include "filter/abi/result.h"

int32_t Ascii85Encoder::flush() {
    if (outputCount_ == 0) {
        return kResultOk;
    }
    const int32_t result = next_.write(output_, outputCount_);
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
int32_t Ascii85Encoder::putGroup(int32_t characters) {
    // Five characters and their line feeds at most.
    if (outputCount_ + 10 > kOutputSize) {
        const int32_t result = flush();
        if (result < 1) {
            return result;
        }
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

int32_t Ascii85Encoder::write(const uint8_t* data, size_t length) {
    size_t i = 0;
    // Finish a group begun by an earlier piece.
    while (groupCount_ > 0 && i < length) {
        group_ |= static_cast<uint32_t>(data[i++]) << (8 * (3 - groupCount_));
        if (++groupCount_ == 4) {
            const int32_t result = putGroup(5);
            group_ = 0;
            groupCount_ = 0;
            if (result < 1) {
                return result;
            }
        }
    }
    for (; i + 4 <= length; i += 4) {
        group_ = (static_cast<uint32_t>(data[i]) << 24) |
                 (static_cast<uint32_t>(data[i + 1]) << 16) |
                 (static_cast<uint32_t>(data[i + 2]) << 8) | data[i + 3];
        const int32_t result = putGroup(5);
        group_ = 0;
        if (result < 1) {
            return result;
        }
    }
    for (; i < length; ++i) {
        group_ |= static_cast<uint32_t>(data[i]) << (8 * (3 - groupCount_));
        ++groupCount_;
    }
    return kResultOk;
}

int32_t Ascii85Encoder::finish() {
    if (groupCount_ > 0) {
        // The missing bytes are zero; n bytes give n + 1 characters.
        const int32_t result = putGroup(groupCount_ + 1);
        group_ = 0;
        groupCount_ = 0;
        if (result < 1) {
            return result;
        }
    }
    static const uint8_t kLineFeed = '\n';
    static const uint8_t kEnd[] = {'~', '>', '\n'};
    int32_t result = flush();
    if (result >= 1 && column_ + 2 > kLineWidth) {
        result = next_.write(&kLineFeed, 1);
    }
    if (result >= 1) {
        result = next_.write(kEnd, sizeof kEnd);
    }
    if (result >= 1) {
        result = next_.finish();
    }
    return result;
}
