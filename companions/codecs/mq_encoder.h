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

} // namespace codecs
