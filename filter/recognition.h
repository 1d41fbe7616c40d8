// SPDX-License-Identifier: AGPL-3.0-or-later
// Byte-level tests that decide what the filter does with a file before any
// parser runs. None of them changes the file.
#pragma once

#include "base/result.h"
#include "pdfwrite/header_block.h"

#include <cstddef>
#include <cstdint>

struct FileInfo;

enum FileKind : int32_t {
    KindPdf = 0,             // "%PDF-1." or "%PDF-2."
    KindPostScriptDsc = 1,   // "%!PS-Adobe" or "%%!PS-Adobe"
    KindPostScriptOther = 2, // "%!", or unknown data accepted as PostScript
    KindEps = 3,             // EPSF at byte 15, or a DOS EPS file header
};

inline constexpr int32_t kSignatureBytes = 64;
inline constexpr int32_t kRasterTestBytes = 255;

// Reads 64 bytes at the handle's position and sorts the file. Gives 1 and
// the kind, kResultReadFailed (fewer than 64 bytes) or kResultNotOurFormat.
[[nodiscard]] Result recognizeFormat(int32_t fileHandle, const FileInfo* fileInfo, FileKind* kind);

// The same test on bytes already read (count must be at least 64).
[[nodiscard]] Result recognizeSignature(const uint8_t* bytes, size_t count, int32_t infoFlags,
                                        FileKind* kind);

// True when the bytes read from the start of a file carry exactly two of the
// tokens "/dopic" and "/picstr" after the first token (a raster-wrapping
// kind of PostScript the filter refuses).
[[nodiscard]] bool hasRasterProcedures(const uint8_t* bytes, size_t count);

// Reads up to 255 bytes from the start of the handle's file (seeking to 0
// first) and applies hasRasterProcedures. Gives 1 when the file may pass,
// kResultNotOurFormat when it is refused, kResultReadFailed on a read error.
[[nodiscard]] Result checkRasterProcedures(int32_t fileHandle);
