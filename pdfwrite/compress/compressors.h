// SPDX-License-Identifier: AGPL-3.0-or-later
// The outside compressors of a page's image: the fax and compression
// companion libraries, and the kernel's own save services. Each works on
// the save's context and gives a signed result (1 on success).
#pragma once

#include "base/result.h"
#include "pdfwrite/save_context.h"

#include <cstddef>
#include <cstdint>

// Compressed bytes held in the memory the compressor got them in; released
// by the destructor.
class CompressedBlock {
  public:
    enum class Owner { None, KernelMemory, GlobalMemory, Borrowed };
    CompressedBlock() = default;
    ~CompressedBlock() { reset(); }
    CompressedBlock(const CompressedBlock&) = delete;
    CompressedBlock& operator=(const CompressedBlock&) = delete;

    void adoptKernelMemory(void* block, size_t size);
    // The handle stays locked while the block holds it.
    void adoptGlobalMemory(void* handle, const void* locked, size_t size);
    // Bytes that someone else owns and keeps for as long as the block is
    // used (a coded picture's); nothing is released.
    void borrow(const uint8_t* data, size_t size);
    void reset();
    [[nodiscard]] const uint8_t* data() const { return data_; }
    [[nodiscard]] size_t size() const { return size_; }

  private:
    Owner owner_ = Owner::None;
    void* memory_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Kernel and companion format codes.
inline constexpr int32_t kFaxCodeG3 = 66;
inline constexpr int32_t kFaxCodeG3D2 = 67;
inline constexpr int32_t kFaxCodeG4 = 68;
inline constexpr int32_t kJpegCodes[3] = {10, 23, 21};
inline constexpr int32_t kJbig2Code = 183;
inline constexpr int32_t kLzwCode = 178;

// CCITT data of the request's bitmap, written into file at its position;
// count is their number. With bytesWanted the bytes also come back in block
// and the file position is set back to where they begin.
[[nodiscard]] Result compressFax(SaveContext& context, bool bytesWanted, int64_t& count,
                                 CompressedBlock& block);
[[nodiscard]] Result compressJpeg(SaveContext& context, CompressedBlock& block);
[[nodiscard]] Result compressJbig2(SaveContext& context, CompressedBlock& block);
// Turns the request's bitmap top row first in place when it is not.
[[nodiscard]] Result compressLzw(SaveContext& context, CompressedBlock& block);

// Reads the whole file into a block from kernelMemAlloc: kResultCannotCreate
// when it cannot be opened, kResultNoMemory, kResultReadFailed.
[[nodiscard]] Result readWholeFile(const char* name, CompressedBlock& block);
