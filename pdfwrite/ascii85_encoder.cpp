/*
 * Turns bytes into Ascii85 text for the next_ writer. Bytes collect in group_ until there are
 * four, become characters in putGroup or a single z, and pass through place into output_, which
 * flush hands on. A result below 1 is a failure and ends the call. finish must come last, as it
 * writes the partial group and the end marker.
 */
#include "pdfwrite/ascii85_encoder.h"

#include "filter/result.h"

// The buffer counts as empty even after a failed write, so its bytes are not sent twice.
int32_t Ascii85Encoder::flush() {
    if (outputCount_ == 0) {
        return kResultOk;
    }
    const int32_t result = next_.write(output_, outputCount_);
    outputCount_ = 0;
    return result;
}

// One character, then the line rule: a line feed follows the character
// placed at column 72 or later.
int32_t Ascii85Encoder::place(uint8_t character) {
    const bool breakLine = column_ >= kLineWidth;
    for (int i = 0; i < (breakLine ? 2 : 1); ++i) {
        // Tested for each character, since the one before a line feed may have filled the buffer.
        if (outputCount_ == kOutputSize) {
            const int32_t result = flush();
            if (result < 1) {
                return result;
            }
        }
        output_[outputCount_++] = i == 0 ? character : '\n';
    }
    column_ = breakLine ? 0 : column_ + 1;
    return kResultOk;
}

// The first `characters` digits of the group in base 85, most significant
// first.
int32_t Ascii85Encoder::putGroup(int32_t characters) {
    uint8_t digits[5];
    uint32_t value = group_;
    for (int i = 4; i >= 0; --i) {
        // Bytes 4D 61 6E 20 make 1298230816, whose digits 24, 73, 80, 78, 61 give 9jqo^.
        digits[i] = static_cast<uint8_t>(value % 85 + 33);
        value /= 85;
    }
    for (int i = 0; i < characters; ++i) {
        const int32_t result = place(digits[i]);
        if (result < 1) {
            return result;
        }
    }
    return kResultOk;
}

int32_t Ascii85Encoder::write(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        group_ |= static_cast<uint32_t>(data[i]) << (8 * (3 - groupCount_));
        if (++groupCount_ < 4) {
            continue;
        }
        // Only a full group of zeros becomes z; a lone zero byte at the end gives !! through
        // finish.
        const int32_t result = group_ == 0 ? place('z') : putGroup(5);
        group_ = 0;
        groupCount_ = 0;
        if (result < 1) {
            return result;
        }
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
    // The buffer goes first because the end marker bypasses it.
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
