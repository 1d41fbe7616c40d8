// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/pixel_swap.h"

#include <bit>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace kernel {
namespace {

inline uint32_t load32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void store32(uint8_t* at, uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

#if defined(__i386__) || defined(__x86_64__)
// Five pixels per byte shuffle: 16 bytes are loaded and stored from each
// fifth pixel on, the last byte stored being the first of the next five,
// which the next step writes again. Gives the pixels done: all but the
// last five or more, so that no load or store passes the row's end.
__attribute__((target("ssse3"))) int32_t swapRedBlueBy5(const uint8_t* in, uint8_t* out,
                                                        int32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int32_t x = 0;
    for (; x + 6 <= width; x += 5, in += 15, out += 15) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

// Four pixels per byte shuffle, 16 bytes in and 12 out; the store's last
// four bytes are written again by the next step. Gives the pixels done,
// all but the last two or more, so that no store passes the row's end.
__attribute__((target("ssse3"))) int32_t bgrxToRgbBy4(const uint8_t* in, uint8_t* out,
                                                      int32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 6 <= width; x += 4, in += 16, out += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}
#endif

} // namespace

// With the processor's byte shuffle where it has one, then four pixels as
// three little-endian words (B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3)
// rearranged in registers, then pixel by pixel. Every step reads its bytes
// before it stores any, so in may equal out.
void swapRedBlue(const uint8_t* in, uint8_t* out, int32_t width) {
    static_assert(std::endian::native == std::endian::little);
    int32_t x = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) {
        x = swapRedBlueBy5(in, out, width);
        in += 3 * x;
        out += 3 * x;
    }
#endif
    for (; x + 4 <= width; x += 4, in += 12, out += 12) {
        const uint32_t w0 = load32(in);
        const uint32_t w1 = load32(in + 4);
        const uint32_t w2 = load32(in + 8);
        store32(out, ((w0 >> 16) & 0xffu) | (w0 & 0xff00u) | ((w0 & 0xffu) << 16) |
                         ((w1 & 0xff00u) << 16));
        store32(out + 4,
                (w1 & 0xffu) | ((w0 >> 16) & 0xff00u) | ((w2 & 0xffu) << 16) | (w1 & 0xff000000u));
        store32(out + 8, ((w1 >> 16) & 0xffu) | ((w2 >> 16) & 0xff00u) | (w2 & 0xff0000u) |
                             ((w2 & 0xff00u) << 16));
    }
    for (; x < width; ++x, in += 3, out += 3) {
        const uint8_t first = in[0];
        out[0] = in[2];
        out[1] = in[1];
        out[2] = first;
    }
}

void bgrxToRgb(const uint8_t* in, uint8_t* out, int32_t width) {
    int32_t x = 0;
#if defined(__i386__) || defined(__x86_64__)
    if (__builtin_cpu_supports("ssse3")) {
        x = bgrxToRgbBy4(in, out, width);
        in += 4 * x;
        out += 3 * x;
    }
#endif
    for (; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

} // namespace kernel
