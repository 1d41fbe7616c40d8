// SPDX-License-Identifier: AGPL-3.0-or-later
// Scanning the DSC comments of a PostScript or EPS file on a kernel handle:
// for file information at most five blocks of 1024 bytes are parsed; a
// whole-file scan reads blocks of 64 KiB.
#pragma once

#include "base/result.h"
#include "dsc/dsc_document.h"
#include "dsc/dsc_parser.h"

#include <cstdint>

inline constexpr int32_t kDscScanBlockSize = 1024;
inline constexpr int32_t kDscScanBlockLimit = 5;
// A block limit of this value reads the whole file.
inline constexpr int32_t kDscScanWholeFile = 0;
// The read size of a whole-file scan: large reads keep the number of calls
// small. Every scan feeds the parser pieces of kDscScanBlockSize bytes cut
// at the same offsets, so the result does not depend on the read size.
inline constexpr int32_t kDscScanWholeFileBlockSize = 64 * 1024;

// Seeks the file to its start (to the PostScript part of a DOS EPS file),
// feeds at most five 1024-byte blocks and finishes the document. Gives
// kResultOk with a finished document that the caller releases with
// dscDestroy; otherwise *document is null and the result is kResultNoMemory
// (the record cannot be made), kResultReadFailed (a seek or read failed) or
// kResultDscUnreadable (the parser refused the input).
[[nodiscard]] Result dscScanFile(int32_t fileHandle, DscDocument** document);

// The same with a chosen number of blocks; kDscScanWholeFile reads until the
// parse stops or the file ends, in blocks of kDscScanWholeFileBlockSize, and
// then "%%EndComments" ends the header rather than the parse, so that pages
// and trailer are read as well.
[[nodiscard]] Result dscScanBlocks(int32_t fileHandle, int32_t blockLimit, DscDocument** document);

// dscScanBlocks(fileHandle, kDscScanWholeFile, document) reading blocks of
// blockSize bytes (1 or more; kResultInvalidRequest otherwise).
[[nodiscard]] Result dscScanWholeFileInBlocksOf(int32_t fileHandle, int32_t blockSize,
                                                DscDocument** document);

// dscScanBlocks that reads past "%%EndComments" at any block limit.
[[nodiscard]] Result dscScanSections(int32_t fileHandle, int32_t blockLimit,
                                     DscDocument** document);

// The stream offsets [*begin, *end) of the PostScript part: the whole file,
// or the part a DOS EPS header points to (cut at the end of the file).
// kResultReadFailed when a seek or read fails.
[[nodiscard]] Result dscPostScriptRange(int32_t fileHandle, int64_t* begin, int64_t* end);

// Two CRs in a row become CR "%": the second would otherwise end an empty
// line. A pair split between two calls stays as it is.
void dscRewriteDoubleCr(uint8_t* bytes, int32_t count);

// dscRewriteDoubleCr over a stream that comes in blocks: a pair split
// between two blocks is rewritten as well, so that the bytes do not depend
// on where the blocks end.
class DscDoubleCrRewrite {
  public:
    void apply(uint8_t* bytes, int32_t count);

  private:
    bool lastWasCr_ = false;
};
