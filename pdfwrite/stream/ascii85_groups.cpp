// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/ascii85_groups.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ascii85 {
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

inline uint32_t bigEndian32(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

inline size_t encodeGroup(uint32_t value, uint8_t* out) {
    if (value == 0) {
        out[0] = 'z';
        return 1;
    }
    digitsOf(value, out);
    return kGroupCharacters;
}

// Where the characters go: one after the other, or in lines.
struct Unbroken {
    static uint8_t* place(const uint8_t* characters, size_t count, uint8_t* out) {
        std::memcpy(out, characters, count);
        return out + count;
    }
};

// Lines: a line feed follows the character placed at kLastColumn. A run
// of at most kLineCharacters characters crosses at most one line end.
struct InLines {
    int32_t& column;

    uint8_t* place(const uint8_t* characters, size_t count, uint8_t* out) const {
        const auto fit = static_cast<size_t>(kLastColumn + 1 - column);
        if (count < fit) {
            std::memcpy(out, characters, count);
            column += static_cast<int32_t>(count);
            return out + count;
        }
        std::memcpy(out, characters, fit);
        out[fit] = '\n';
        std::memcpy(out + fit + 1, characters + fit, count - fit);
        column = static_cast<int32_t>(count - fit);
        return out + count + 1;
    }
};

template <typename Placement>
uint8_t* encodeGroupsOneByOne(const uint8_t* data, size_t groups, uint8_t* out,
                              Placement placement) {
    for (size_t g = 0; g < groups; ++g, data += 4) {
        uint8_t characters[kGroupCharacters];
        out = placement.place(characters, encodeGroup(bigEndian32(data), characters), out);
    }
    return out;
}

#if defined(__i386__) || defined(__x86_64__)
// The 20 characters of four groups: stored where they go when no line
// ends among them (53 runs of every 73 in lines of 73 characters), else
// through the placement.
__attribute__((target("sse4.1"))) inline uint8_t* placeRun(__m128i first16, uint32_t last,
                                                           uint8_t* out, Unbroken) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first16);
    std::memcpy(out + 16, &last, sizeof last);
    return out + 4 * kGroupCharacters;
}

__attribute__((target("sse4.1"))) inline uint8_t* placeRun(__m128i first16, uint32_t last,
                                                           uint8_t* out, InLines lines) {
    constexpr auto kRun = static_cast<int32_t>(4 * kGroupCharacters);
    if (lines.column + kRun <= kLastColumn) {
        lines.column += kRun;
        return placeRun(first16, last, out, Unbroken{});
    }
    uint8_t run[4 * kGroupCharacters];
    placeRun(first16, last, run, Unbroken{});
    return lines.place(run, sizeof run, out);
}

// Four groups at a time in 32-bit lanes. The divisions are exact
// multiplications: v / 7225 = (v x 2434904643) >> 44 for every 32-bit v,
// q / 7225 = (q x 594460) >> 32 for q below 594,474, and r / 85 =
// (r x 12337) >> 20 for r below 7225 (each checked over its whole range).
// A run of four that holds a zero group goes one by one.
template <typename Placement>
__attribute__((target("sse4.1"))) uint8_t* encodeGroupsBy4(const uint8_t* data, size_t groups,
                                                           uint8_t* out, Placement placement) {
    const __m128i bigEndian = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m128i divide7225 = _mm_set1_epi32(static_cast<int32_t>(2434904643u));
    const __m128i divide7225Small = _mm_set1_epi32(594460);
    const __m128i pair = _mm_set1_epi32(static_cast<int32_t>(kPair));
    const __m128i divide85 = _mm_set1_epi16(12337);
    const __m128i base = _mm_set1_epi16(85);
    const __m128i offset = _mm_set1_epi16(33);
    // Bytes of one run's 20 characters: group g's first digit from the top
    // digits (a separate vector, at g), its others from the digit bytes
    // (high of the middle pair at g, low at 8 + g; high of the low pair at
    // 4 + g, low at 12 + g).
    const __m128i fromDigits =
        _mm_setr_epi8(-1, 0, 8, 4, 12, -1, 1, 9, 5, 13, -1, 2, 10, 6, 14, -1);
    const __m128i fromTop =
        _mm_setr_epi8(0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3);
    const __m128i lastFour =
        _mm_setr_epi8(3, 11, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    size_t g = 0;
    for (; g + 4 <= groups; g += 4, data += 16) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bigEndian);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0) {
            out = encodeGroupsOneByOne(data, 4, out, placement);
            continue;
        }
        // high = v / 7225, lanes 0 and 2 then 1 and 3.
        const __m128i evenHigh = _mm_srli_epi64(_mm_mul_epu32(v, divide7225), 44);
        const __m128i oddHigh =
            _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), divide7225), 44);
        const __m128i high = _mm_or_si128(evenHigh, _mm_slli_epi64(oddHigh, 32));
        const __m128i low = _mm_sub_epi32(v, _mm_mullo_epi32(high, pair));
        const __m128i evenTop = _mm_srli_epi64(_mm_mul_epu32(high, divide7225Small), 32);
        const __m128i oddTop =
            _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(high, 32), divide7225Small), 32);
        const __m128i top = _mm_or_si128(evenTop, _mm_slli_epi64(oddTop, 32));
        const __m128i middle = _mm_sub_epi32(high, _mm_mullo_epi32(top, pair));
        // Both pairs in 16-bit lanes: middles 0..3, lows 4..7.
        const __m128i pairs = _mm_packus_epi32(middle, low);
        const __m128i highDigit = _mm_srli_epi16(_mm_mulhi_epu16(pairs, divide85), 4);
        const __m128i lowDigit = _mm_sub_epi16(pairs, _mm_mullo_epi16(highDigit, base));
        const __m128i digits =
            _mm_packus_epi16(_mm_add_epi16(highDigit, offset), _mm_add_epi16(lowDigit, offset));
        const __m128i topDigits =
            _mm_packus_epi16(_mm_add_epi16(_mm_packus_epi32(top, top), offset), offset);
        const __m128i first16 = _mm_or_si128(_mm_shuffle_epi8(digits, fromDigits),
                                             _mm_shuffle_epi8(topDigits, fromTop));
        const auto last =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(digits, lastFour)));
        out = placeRun(first16, last, out, placement);
    }
    return encodeGroupsOneByOne(data, groups - g, out, placement);
}

// Eight groups at a time: the same steps in both 128-bit halves of 256-bit
// registers (each half packs and shuffles its own four groups), so half
// as many instructions a group. The rest goes four at a time.
template <typename Placement>
__attribute__((target("avx2"))) uint8_t* encodeGroupsBy8(const uint8_t* data, size_t groups,
                                                         uint8_t* out, Placement placement) {
    const __m256i bigEndian =
        _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                         4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256i divide7225 = _mm256_set1_epi32(static_cast<int32_t>(2434904643u));
    const __m256i divide7225Small = _mm256_set1_epi32(594460);
    const __m256i pair = _mm256_set1_epi32(static_cast<int32_t>(kPair));
    const __m256i divide85 = _mm256_set1_epi16(12337);
    const __m256i base = _mm256_set1_epi16(85);
    const __m256i offset = _mm256_set1_epi16(33);
    // The byte orders of encodeGroupsBy4, in each half.
    const __m256i fromDigits =
        _mm256_setr_epi8(-1, 0, 8, 4, 12, -1, 1, 9, 5, 13, -1, 2, 10, 6, 14, -1, -1, 0, 8, 4, 12,
                         -1, 1, 9, 5, 13, -1, 2, 10, 6, 14, -1);
    const __m256i fromTop =
        _mm256_setr_epi8(0, -1, -1, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3, 0, -1, -1, -1,
                         -1, 1, -1, -1, -1, -1, 2, -1, -1, -1, -1, 3);
    const __m256i lastFour =
        _mm256_setr_epi8(3, 11, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, 11, 7, 15,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    size_t g = 0;
    for (; g + 8 <= groups; g += 8, data += 32) {
        const __m256i v = _mm256_shuffle_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data)), bigEndian);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())) != 0) {
            out = encodeGroupsOneByOne(data, 8, out, placement);
            continue;
        }
        const __m256i evenHigh = _mm256_srli_epi64(_mm256_mul_epu32(v, divide7225), 44);
        const __m256i oddHigh =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), divide7225), 44);
        const __m256i high = _mm256_or_si256(evenHigh, _mm256_slli_epi64(oddHigh, 32));
        const __m256i low = _mm256_sub_epi32(v, _mm256_mullo_epi32(high, pair));
        const __m256i evenTop = _mm256_srli_epi64(_mm256_mul_epu32(high, divide7225Small), 32);
        const __m256i oddTop =
            _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(high, 32), divide7225Small), 32);
        const __m256i top = _mm256_or_si256(evenTop, _mm256_slli_epi64(oddTop, 32));
        const __m256i middle = _mm256_sub_epi32(high, _mm256_mullo_epi32(top, pair));
        const __m256i pairs = _mm256_packus_epi32(middle, low);
        const __m256i highDigit = _mm256_srli_epi16(_mm256_mulhi_epu16(pairs, divide85), 4);
        const __m256i lowDigit = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(highDigit, base));
        const __m256i digits = _mm256_packus_epi16(_mm256_add_epi16(highDigit, offset),
                                                   _mm256_add_epi16(lowDigit, offset));
        const __m256i topDigits =
            _mm256_packus_epi16(_mm256_add_epi16(_mm256_packus_epi32(top, top), offset), offset);
        const __m256i first16 = _mm256_or_si256(_mm256_shuffle_epi8(digits, fromDigits),
                                                _mm256_shuffle_epi8(topDigits, fromTop));
        const __m256i lasts = _mm256_shuffle_epi8(digits, lastFour);
        out = placeRun(_mm256_castsi256_si128(first16),
                       static_cast<uint32_t>(_mm256_cvtsi256_si32(lasts)), out, placement);
        out = placeRun(_mm256_extracti128_si256(first16, 1),
                       static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(lasts, 1))),
                       out, placement);
    }
    return encodeGroupsBy4(data, groups - g, out, placement);
}
#endif

} // namespace

void digitsOf(uint32_t value, uint8_t* out) {
    const uint32_t high = value / kPair; // below 85 to the power 3
    const uint32_t low = value - high * kPair;
    const uint32_t top = high / kPair;
    const uint32_t middle = high - top * kPair;
    out[0] = static_cast<uint8_t>(top + 33);
    std::memcpy(out + 1, kDigitPairs.characters[middle], 2);
    std::memcpy(out + 3, kDigitPairs.characters[low], 2);
}

namespace {

template <typename Placement>
size_t encodeWith(const uint8_t* data, size_t groups, uint8_t* out, Placement placement,
                  Lanes lanes) {
    uint8_t* const start = out;
    switch (lanes) {
#if defined(__i386__) || defined(__x86_64__)
    case Lanes::Eight:
        return static_cast<size_t>(encodeGroupsBy8(data, groups, out, placement) - start);
    case Lanes::Four:
        return static_cast<size_t>(encodeGroupsBy4(data, groups, out, placement) - start);
#endif
    default:
        return static_cast<size_t>(encodeGroupsOneByOne(data, groups, out, placement) - start);
    }
}

} // namespace

Lanes widestLanes() {
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        return Lanes::Eight;
    }
    if (__builtin_cpu_supports("sse4.1")) {
        return Lanes::Four;
    }
#endif
    return Lanes::One;
}

size_t encodeGroups(const uint8_t* data, size_t groups, uint8_t* out) {
    return encodeWith(data, groups, out, Unbroken{}, widestLanes());
}

size_t encodeGroupsInLines(const uint8_t* data, size_t groups, uint8_t* out, int32_t& column,
                           Lanes lanes) {
    return encodeWith(data, groups, out, InLines{column}, lanes);
}

} // namespace ascii85
