// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc/dsc_values.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace {

// Integer and real readers look at no more than this many bytes.
constexpr size_t kNumberWindow = 255;

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool isIntegerByte(uint8_t c) {
    return isDigit(c) || c == '+' || c == '-';
}

bool isRealByte(uint8_t c) {
    return isIntegerByte(c) || c == '.' || c == 'e' || c == 'E';
}

// Blanks, a run of number bytes, blanks: the bounds of the run and the count
// of bytes passed.
template <typename IsNumberByte>
size_t scanNumber(const uint8_t* text, size_t n, IsNumberByte isNumberByte, size_t* runStart,
                  size_t* runEnd) {
    const size_t limit = n < kNumberWindow ? n : kNumberWindow;
    size_t i = skipBlanks(text, limit);
    *runStart = i;
    while (i < limit && isNumberByte(text[i])) {
        ++i;
    }
    *runEnd = i;
    // The count covers the blanks on both sides, so the next read can start right there: "  12
    // 34" gives the run from 2 to 4 and a count of 6.
    return i + skipBlanks(text + i, limit - i);
}

// The exponent's sign decides whether an out-of-range value is too large or
// too small: the run holds at most 255 bytes, so its digits alone always
// fit a double.
bool exponentIsNegative(const char* first, const char* last) {
    for (const char* p = first; p < last; ++p) {
        if (*p == 'e' || *p == 'E') {
            return p + 1 < last && p[1] == '-';
        }
    }
    return false;
}

} // namespace

size_t skipBlanks(const uint8_t* text, size_t n) {
    size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    return i;
}

int32_t leadingDecimal(const uint8_t* text, size_t n) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        // Digits beyond this bound are passed but no longer added, which keeps value far inside 64
        // bits. For "99999999999" the first ten digits already exceed 2^32, the eleventh is
        // dropped, and the result saturates to INT32_MAX.
        if (value <= INT64_C(1) << 32) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int32_t readInteger(const uint8_t* text, size_t n, size_t* consumed) {
    size_t start = 0;
    // The whole run counts as consumed even when the number ends earlier: "12-5" gives 12 with all
    // four bytes passed.
    size_t end = 0;
    *consumed = scanNumber(text, n, isIntegerByte, &start, &end);
    return leadingDecimal(text + start, end - start);
}

float readReal(const uint8_t* text, size_t n, size_t* consumed) {
    size_t start = 0;
    size_t end = 0;
    *consumed = scanNumber(text, n, isRealByte, &start, &end);
    const char* first = reinterpret_cast<const char*>(text + start);
    const char* last = reinterpret_cast<const char*>(text + end);
    bool negative = false;
    if (first < last && *first == '+') {
        ++first; // from_chars takes no plus sign; "+-1" still gives 0
        if (first < last && (*first == '-' || *first == '+')) {
            return 0.0f;
        }
    } else if (first < last && *first == '-') {
        // The minus stays in the text because from_chars reads it itself; the flag serves only the
        // overflow case, where from_chars leaves value unset.
        negative = true;
    }
    double value = 0.0;
    const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
    (void)stop;
    if (error == std::errc::result_out_of_range) {
        // "1e-400" is too small even for a double and becomes 0, while "-1e400" is too large and
        // becomes -FLT_MAX.
        if (exponentIsNegative(first, last)) {
            return 0.0f;
        }
        return negative ? -FLT_MAX : FLT_MAX;
    }
    if (error != std::errc{}) {
        return 0.0f;
    }
    // A number such as 1e39 fits a double but not a float, and converting it unclamped would be
    // undefined.
    if (value > FLT_MAX) {
        return FLT_MAX;
    }
    if (value < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(value);
}

char* readText(char* destination, size_t capacity, const uint8_t* text, size_t n,
               size_t* consumed) {
    // Each byte written uses up at least one byte examined, so stopping after capacity - 1 bytes
    // leaves room for the NUL. A capacity of 0 examines and writes nothing.
    const size_t limit = capacity == 0 ? 0 : (n < capacity - 1 ? n : capacity - 1);
    size_t out = 0;
    size_t i = skipBlanks(text, limit);
    const bool parenthesised = i < limit && text[i] == '(';
    if (parenthesised) {
        ++i;
    }
    // Counts the inner parentheses still open. In "(a(b)c)" the inner pair raises and lowers it
    // and is kept, and the last ")" meets level 0 and ends the text as "a(b)c".
    int level = 0;
    while (i < limit) {
        const uint8_t c = text[i];
        // A line end stops a parenthesised text too, even with its parentheses still open. Of a CR
        // LF pair only the CR is consumed.
        if (c == '\r' || c == '\n') {
            ++i; // the terminator is dropped
            break;
        }
        if (parenthesised) {
            if (c == ')' && level == 0) {
                ++i;
                break;
            }
            if (c == '(') {
                ++level;
            } else if (c == ')') {
                --level;
            }
        } else if (c == ' ') {
            ++i;
            break;
        }
        // An escape is decoded only when at least one more byte within the limit follows its
        // second byte; otherwise the backslash is copied as it stands.
        if (c == '\\' && i + 2 < limit) {
            const uint8_t e = text[i + 1];
            uint8_t decoded = 0;
            bool escaped = true;
            switch (e) {
            case '(':
            case ')':
            case '\\':
                decoded = e;
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            case 'b':
                decoded = 8;
                break;
            case 'f':
                decoded = 12;
                break;
            default:
                escaped = false;
                break;
            }
            if (escaped) {
                destination[out++] = static_cast<char>(decoded);
                // Both bytes are passed at once, so an escaped parenthesis never reaches the level
                // count above.
                i += 2;
                continue;
            }
            if (isDigit(e)) {
                // Up to three octal digits; an 8 or 9 gives the byte 0 and is
                // then read as an ordinary byte.
                i += 1;
                unsigned octal = 0;
                for (int digits = 0; digits < 3 && i < limit && text[i] >= '0' && text[i] <= '7';
                     ++digits) {
                    octal = octal * 8 + (text[i] - '0');
                    ++i;
                }
                // Three digits can exceed a byte, so only the low eight bits are kept: "\101"
                // gives 65, "\777" is 511 and gives 255.
                destination[out++] = static_cast<char>(octal & 0xff);
                continue;
            }
            // Any other byte: the backslash stays and the byte is read normally.
        }
        destination[out++] = static_cast<char>(c);
        ++i;
    }
    if (capacity > 0) {
        destination[out] = '\0';
    }
    *consumed = i;
    return destination;
}

bool roundCoordinate(float value, int32_t* coordinate) {
    const double v = value;
    const double whole = std::trunc(v);
    // 2.5 gives 2 and 2.75 gives 3; for -2.75 the difference is -0.75, so it stays at -2.
    const double rounded = v - whole > 0.5 ? whole + 1 : whole;
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
    // well. The bounds are compared as doubles, which hold INT32_MAX exactly where a float cannot,
    // and coordinate is left untouched on refusal.
    if (!(rounded >= static_cast<double>(INT32_MIN) && rounded <= static_cast<double>(INT32_MAX))) {
        return false;
    }
    *coordinate = static_cast<int32_t>(rounded);
    return true;
}
