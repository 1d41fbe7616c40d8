#include "companions/codecs/mq_encoder.h"

namespace codecs {
namespace {

struct QeEntry {
    uint16_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
    uint8_t switchMps;
};

// The probability estimation table of the MQ coder.
constexpr QeEntry kQe[47] = {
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

} // namespace

MqEncoder::MqEncoder() {
    try {
        out_.reserve(4096);
        out_.push_back(0);
    } catch (...) {
        ok_ = false;
    }
}

void MqEncoder::put(uint8_t byte) {
    try {
        out_.push_back(byte);
    } catch (...) {
        ok_ = false;
    }
}

void MqEncoder::encode(uint8_t& context, int bit) {
    const unsigned index = context >> 1;
    const int mps = context & 1;
    const QeEntry& entry = kQe[index];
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

void MqEncoder::renormalise() {
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0) {
            byteOut();
        }
    } while ((a_ & 0x8000) == 0);
}

void MqEncoder::byteOut() {
    uint8_t& b = out_.back();
    if (b == 0xFF) {
        put(static_cast<uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
        return;
    }
    if (c_ < 0x8000000) {
        put(static_cast<uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
        return;
    }
    ++b;
    if (b == 0xFF) {
        c_ &= 0x7FFFFFF;
        put(static_cast<uint8_t>(c_ >> 20));
        c_ &= 0xFFFFF;
        ct_ = 7;
    } else {
        put(static_cast<uint8_t>(c_ >> 19));
        c_ &= 0x7FFFF;
        ct_ = 8;
    }
}

void MqEncoder::flush() {
    // SETBITS: the most trailing 1-bits that stay inside the interval.
    const uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= top) {
        c_ -= 0x8000;
    }
    c_ <<= ct_;
    byteOut();
    c_ <<= ct_;
    byteOut();
    if (out_.back() != 0xFF) {
        put(0xFF);
    }
    put(0xAC);
}

} // namespace codecs
