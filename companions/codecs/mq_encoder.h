// SPDX-License-Identifier: AGPL-3.0-or-later
// The MQ arithmetic coder of JBIG2 (its encoder procedures: INITENC,
// ENCODE with CODEMPS/CODELPS, RENORME, BYTEOUT with its 0xFF stuffing,
// and FLUSH with the closing 0xFF 0xAC marker).
//
// A context is one byte of state kept by the caller, (index << 1) | MPS,
// zero at the start of a region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

namespace detail {

struct QeEntry {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    uint8_t switchMps;
};

// The probability estimation table of the MQ coder.
inline constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

} // namespace detail

class MqEncoder {
  public:
    MqEncoder();
    // Codes one decision (0 or 1) in context.
    void encode(uint8_t& context, int bit);
    // Ends the code stream; call once, after the last decision.
    void flush();
    // The code stream so far (complete after flush).
    const uint8_t* data() const { return out_.data() + 1; }
    size_t size() const { return out_.size() - 1; }
    // False once a byte could not be stored (no memory).
    bool ok() const { return ok_; }

  private:
    void renormalise();
    void byteOut();
    void put(uint8_t byte);

    uint32_t a_ = 0x8000; // interval
    uint32_t c_ = 0;      // code register
    int ct_ = 12;         // shifts until the next byte goes out
    bool ok_ = true;
    // out_.back() is B, the byte that a carry may still raise; the first
    // byte is the place before the stream and is never part of it.
    std::vector<uint8_t> out_;
};

// The MPS path, by far the most frequent, stays inline.
inline void MqEncoder::encode(uint8_t& context, int bit) {
    const unsigned index = context >> 1;
    const int mps = context & 1;
    const detail::QeEntry& entry = detail::kQe[index];
    const uint32_t qe = entry.qe;
    a_ -= qe;
    if (bit == mps) {
        // CODEMPS
        if ((a_ & 0x8000) != 0) {
            c_ += qe;
            return;
        }
        if (a_ < qe) {
            a_ = qe;
        } else {
            c_ += qe;
        }
        context = static_cast<uint8_t>((entry.nextMps << 1) | mps);
    } else {
        // CODELPS
        if (a_ < qe) {
            c_ += qe;
        } else {
            a_ = qe;
        }
        const int newMps = entry.switchMps != 0 ? 1 - mps : mps;
        context = static_cast<uint8_t>((entry.nextLps << 1) | newMps);
    }
    renormalise();
}

} // namespace codecs
