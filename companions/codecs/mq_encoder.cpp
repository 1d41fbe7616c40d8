// SPDX-License-Identifier: AGPL-3.0-or-later
#include "companions/codecs/mq_encoder.h"

namespace codecs {
// Builds an MQ code stream, holding back the last byte so that a carry can still reach it. encode
// narrows the interval and calls renormalise, which shifts until bit 15 of a_ is set and runs
// byteOut each time ct_ reaches zero; flush then empties the register.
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
    // Bit 27 of c_ is a carry into the held byte. If that makes it 0xFF, the next byte takes only
    // 7 new bits, leaving room for a later carry.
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
    // With c_ 0x12345 and a_ 0x9000, top is 0x1B345; 0x1FFFF lies past it, so c_ becomes 0x17FFF.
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
