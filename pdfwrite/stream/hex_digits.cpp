// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/hex_digits.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace hexdigits {
namespace {

// The two digits of every byte value.
struct HexPairs {
    // Indexed by byte value, high digit first: digits[0xa7] holds 'a' then '7'.
    uint8_t digits[256][2];
};

constexpr HexPairs makeHexPairs() {
    constexpr char kDigits[] = "0123456789abcdef";
    HexPairs pairs{};
    for (int v = 0; v < 256; ++v) {
        pairs.digits[v][0] = static_cast<uint8_t>(kDigits[v >> 4]);
        pairs.digits[v][1] = static_cast<uint8_t>(kDigits[v & 15]);
    }
    return pairs;
}

constexpr HexPairs kHexPairs = makeHexPairs();

// Takes any length, zero included, so it can also finish the tail that encodeBy16 leaves.
void encodeByPairs(const uint8_t* data, size_t length, uint8_t* out) {
    for (size_t i = 0; i < length; ++i) {
        std::memcpy(out + 2 * i, kHexPairs.digits[data[i]], 2);
    }
}

#if defined(__i386__) || defined(__x86_64__)
// Sixteen bytes at a time: their nibbles looked up in a 16-byte table by
// byte shuffle, high and low digits interleaved.
__attribute__((target("ssse3"))) size_t encodeBy16(const uint8_t* data, size_t length,
                                                   uint8_t* out) {
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                         'c', 'd', 'e', 'f');
    const __m128i nibble = _mm_set1_epi8(0x0f);
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // The shift works on 16-bit lanes, so the low byte of each lane takes in bits of its
        // neighbour, and the mask drops them. Bytes 0x3c, 0xa7 form the lane 0xa73c, shifted
        // 0x0a73, masked 0x0a03: high digits 3 and a.
        const __m128i high =
            _mm_shuffle_epi8(digits, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble));
        const __m128i low = _mm_shuffle_epi8(digits, _mm_and_si128(bytes, nibble));
        // The low unpack pairs the digits of bytes 0 to 7, the high one those of bytes 8 to 15,
        // which keeps input order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16),
                         _mm_unpackhi_epi8(high, low));
    }
    // The bytes consumed, a multiple of 16; the caller encodes the up to 15 left.
    return i;
}
#endif

} // namespace

bool wideCoderAvailable() {
#if defined(__i386__) || defined(__x86_64__)
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

// wide may be true only where wideCoderAvailable() holds, since a processor without SSSE3 cannot
// run encodeBy16.
void encode(const uint8_t* data, size_t length, uint8_t* out, bool wide) {
    size_t done = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (wide) {
        done = encodeBy16(data, length, out);
    }
#else
    static_cast<void>(wide);
#endif
    // For 37 bytes with wide set, done is 32 and the last five go to out + 64.
    encodeByPairs(data + done, length - done, out + 2 * done);
}

} // namespace hexdigits
