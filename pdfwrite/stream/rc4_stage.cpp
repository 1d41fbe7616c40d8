// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/stream/rc4_stage.h"

#include "base/result.h"

#include <algorithm>
#include <cstring>

// Keys one RC4 state at construction and advances it through each write, encrypting into piece_
// before passing that on, so writes must come in stream order.
Rc4Stage::Rc4Stage(const uint8_t* key, size_t keyLength, ByteSink& next) : next_(next) {
    arcfour_set_key(&state_, keyLength, key);
}

Rc4Stage::~Rc4Stage() {
    // The keystream state is key material.
    std::memset(&state_, 0, sizeof state_);
}

Result Rc4Stage::write(const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t n = std::min(length, kPieceSize);
        // A write of 40000 bytes goes on as pieces of 16384, 16384 and 7232.
        arcfour_crypt(&state_, n, piece_, data);
        if (auto r = next_.write(piece_, n); !r.ok()) return r;
        data += n;
        length -= n;
    }
    return kResultOk;
}
