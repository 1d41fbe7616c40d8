#include "pdfwrite/stream/ascii85_groups.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <smmintrin.h>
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

size_t encodeGroupsOneByOne(const uint8_t* data, size_t groups, uint8_t* out) {
    uint8_t* const start = out;
    for (size_t g = 0; g < groups; ++g, data += 4) {
        out += encodeGroup(bigEndian32(data), out);
    }
    return static_cast<size_t>(out - start);
}

#if defined(__i386__) || defined(__x86_64__)
// Four groups at a time in 32-bit lanes. The divisions are exact
// multiplications: v / 7225 = (v x 2434904643) >> 44 for every 32-bit v,
// q / 7225 = (q x 594460) >> 32 for q below 594,474, and r / 85 =
// (r x 12337) >> 20 for r below 7225 (each checked over its whole range).
// A run of four that holds a zero group goes one by one.
__attribute__((target("sse4.1"))) size_t encodeGroupsBy4(const uint8_t* data, size_t groups,
                                                         uint8_t* out) {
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
    uint8_t* const start = out;
    size_t g = 0;
    for (; g + 4 <= groups; g += 4, data += 16) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bigEndian);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) != 0) {
            out += encodeGroupsOneByOne(data, 4, out);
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
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first16);
        const auto last =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(digits, lastFour)));
        std::memcpy(out + 16, &last, sizeof last);
        out += 4 * kGroupCharacters;
    }
    out += encodeGroupsOneByOne(data, groups - g, out);
    return static_cast<size_t>(out - start);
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

size_t encodeGroups(const uint8_t* data, size_t groups, uint8_t* out) {
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_cpu_supports("sse4.1")) {
        return encodeGroupsBy4(data, groups, out);
    }
#endif
    return encodeGroupsOneByOne(data, groups, out);
}

} // namespace ascii85
