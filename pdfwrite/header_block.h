// The header block of every file this filter writes (bytes 0 to 39):
//   0-22  "%PDF-1.4\n%dhi9hklfrp25\n" (128-bit encrypted) or "%PDF-1.2\n...";
//         the second line marks the file as this filter's own
//   23-26 unsigned: offset of the newest page tree object ("3 0 obj")
//   27-30 signed: first object number of the newest page group
//   31-34 signed: the trailer's /Size of the newest file part
//   35-38 signed: the file's length, stamped after every save
//   39    "\n"
// All fields least significant byte first.
#pragma once

#include "filter/abi/own_file.h"
#include "filter/abi/result.h"
#include "pdfwrite/save_context.h"

#include <cstddef>
#include <cstdint>

// The header block's field offsets and length. The header line pair and the
// length stamp's place are in filter/abi/own_file.h.
inline constexpr int32_t kHeaderPagesOffsetField = 23;
inline constexpr int32_t kHeaderLastGroupField = 27;
inline constexpr int32_t kHeaderSizeField = 31;
inline constexpr int32_t kHeaderLengthField = kLengthStampOffset;
inline constexpr int32_t kHeaderBlockLength = 40;

// True when the file (handle at its start) begins with one of the two own
// headers and the 32-bit value at byte 35 equals its length. Every failure
// answers false; the position is restored when it answers true.
[[nodiscard]] bool isOwnFile(int32_t fileHandle);

// True when the 23 bytes are one of the two own headers.
[[nodiscard]] bool isOwnHeader(const uint8_t* bytes, size_t count);

// Writes the whole 40-byte block at the current position: the header line
// pair, a zero placeholder for the page tree offset, the page group's first
// object, the size, the length field's first value 11 and "\n".
[[nodiscard]] Result writeHeaderBlock(SaveContext& context, int32_t firstGroupObject, int32_t size);

// Each field writer notes the position, writes the 4 bytes at the field and
// seeks back when the write succeeded; a short write gives
// kResultWriteFailed.
// The page tree offset field: the current position.
[[nodiscard]] Result writePagesOffsetField(SaveContext& context);
[[nodiscard]] Result writeLastGroupField(SaveContext& context, int32_t firstGroupObject);
[[nodiscard]] Result writeSizeField(SaveContext& context, int32_t size);
[[nodiscard]] Result writeLengthField(SaveContext& context, int32_t length);
