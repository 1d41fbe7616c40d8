// SPDX-License-Identifier: AGPL-3.0-or-later
// The scan driver: feeds a kernel file to the parser block by block.
#include "dsc/dsc_scan.h"

#include "base/little_endian.h"
#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint8_t kDosEpsSignature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};
using DocumentGuard = std::unique_ptr<DscDocument, DocumentRelease>;

bool isDosEpsSignature(const uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != kDosEpsSignature[i]) {
            return false;
        }
    }
    return true;
}

// Positions the file at the first byte to parse: its start, or the
// PostScript part of a DOS EPS file.
Result seekToPostScript(int32_t fileHandle) {
    if (kernelFileSeek(fileHandle, 0, kKernelSeekStart) < 0) {
        return kResultReadFailed;
    }
    uint8_t signature[4] = {};
    const int32_t count = kernelFileRead(fileHandle, signature, sizeof signature);
    if (count < 0) {
        return kResultReadFailed;
    }
    int32_t start = 0;
    if (count == 4 && isDosEpsSignature(signature)) {
        uint8_t offset[4] = {};
        if (kernelFileRead(fileHandle, offset, sizeof offset) < 0) {
            return kResultReadFailed;
        }
        start = static_cast<int32_t>(littleEndian32(offset));
    }
    return kernelFileSeek(fileHandle, start, kKernelSeekStart) < 0 ? kResultReadFailed : kResultOk;
}

} // namespace

void dscRewriteDoubleCr(uint8_t* block, int32_t count) {
    uint8_t* const end = block + count;
    for (uint8_t* cr = block;
         (cr = static_cast<uint8_t*>(std::memchr(cr, '\r', end - cr))) != nullptr;) {
        if (cr + 1 == end) {
            break;
        }
        if (cr[1] == '\r') {
            cr[1] = '%';
        }
        ++cr;
    }
}

void DscDoubleCrRewrite::apply(uint8_t* bytes, int32_t count) {
    if (count <= 0) {
        return;
    }
    if (lastWasCr_ && bytes[0] == '\r') {
        bytes[0] = '%';
    }
    dscRewriteDoubleCr(bytes, count);
    lastWasCr_ = bytes[count - 1] == '\r';
}

namespace {

struct ScanPlan {
    int32_t blockSize;
    int32_t blockLimit; // kDscScanWholeFile: until the parse stops or the file ends
    bool readPastEndComments;
};

// A parser result that ends the feeding: a failure, or the parse stopped.
bool endsFeeding(int32_t fed) {
    return fed < 0 || fed == 1;
}

// Feeds the parser the stream in pieces of kDscScanBlockSize bytes, cut at
// the same offsets whatever the size of the reads that bring it. The parser
// cuts a line that has no line end within its first 4096 bytes where the
// bytes it holds run out, so the pieces it is fed decide where such a line
// is cut: the pieces that file information feeds decide it for every scan.
class PieceFeeder {
  public:
    explicit PieceFeeder(DscDocument* document) : document_(document) {}

    // Feeds what completes pieces of bytes; keeps the rest for the next
    // call. Gives the parser's last result: below 0 for a failure, 1 when
    // the parse has stopped.
    [[nodiscard]] int32_t feed(const uint8_t* bytes, uint32_t count) {
        if (held_ > 0) {
            const uint32_t taken = std::min(count, kPiece - held_);
            std::memcpy(piece_ + held_, bytes, taken);
            held_ += taken;
            bytes += taken;
            count -= taken;
            if (held_ < kPiece) {
                return 0;
            }
            held_ = 0;
            if (const int32_t fed = dscFeed(document_, piece_, kPiece); endsFeeding(fed)) {
                return fed;
            }
        }
        for (; count >= kPiece; bytes += kPiece, count -= kPiece) {
            if (const int32_t fed = dscFeed(document_, bytes, kPiece); endsFeeding(fed)) {
                return fed;
            }
        }
        std::memcpy(piece_, bytes, count);
        held_ = count;
        return 0;
    }

    // Feeds the short piece that is kept, if any.
    [[nodiscard]] int32_t flush() {
        const uint32_t last = held_;
        held_ = 0;
        return last > 0 ? dscFeed(document_, piece_, last) : 0;
    }

    // Feeds the short piece and then the end of the input.
    [[nodiscard]] int32_t end() {
        if (const int32_t fed = flush(); endsFeeding(fed)) {
            return fed;
        }
        return dscFeed(document_, piece_, 0);
    }

  private:
    static constexpr uint32_t kPiece = kDscScanBlockSize;
    static bool ends(int32_t fed) { return fed < 0 || fed == 1; }
    DscDocument* document_;
    uint8_t piece_[kPiece];
    uint32_t held_ = 0;
};

Result scanBlocks(int32_t fileHandle, const ScanPlan& plan, DscDocument** document) {
    if (document == nullptr || plan.blockSize < 1) {
        return kResultInvalidRequest;
    }
    *document = nullptr;
    if (auto r = seekToPostScript(fileHandle); !r.ok()) return r;
    DocumentGuard parsed(dscCreate(0));
    if (!parsed) {
        return kResultNoMemory;
    }
    parsed->readPastEndComments = plan.readPastEndComments ? 1 : 0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow)
                                         uint8_t[static_cast<size_t>(plan.blockSize)]);
    if (!block) {
        return kResultNoMemory;
    }
    DscDoubleCrRewrite rewrite;
    auto feeder = std::make_unique<PieceFeeder>(parsed.get());
    for (int64_t blocks = 1;; ++blocks) {
        const int32_t count = kernelFileRead(fileHandle, block.get(), plan.blockSize);
        if (count < 0 || count > plan.blockSize) {
            return kResultReadFailed;
        }
        rewrite.apply(block.get(), count);
        // The end of the file ends the input; the block limit only ends the
        // reading.
        const bool limitReached = plan.blockLimit != kDscScanWholeFile && blocks >= plan.blockLimit;
        int32_t fed =
            count > 0 ? feeder->feed(block.get(), static_cast<uint32_t>(count)) : feeder->end();
        if (!endsFeeding(fed) && count > 0 && limitReached) {
            fed = feeder->flush();
        }
        if (fed < 0) {
            return kResultDscUnreadable;
        }
        if (fed == 1 || count == 0 || limitReached) {
            (void)dscFinish(parsed.get());
            *document = parsed.release();
            return kResultOk;
        }
    }
}

} // namespace

Result dscScanBlocks(int32_t fileHandle, int32_t blockLimit, DscDocument** document) {
    if (blockLimit == kDscScanWholeFile) {
        return dscScanWholeFileInBlocksOf(fileHandle, kDscScanWholeFileBlockSize, document);
    }
    return scanBlocks(fileHandle, ScanPlan{kDscScanBlockSize, blockLimit, false}, document);
}

Result dscScanWholeFileInBlocksOf(int32_t fileHandle, int32_t blockSize, DscDocument** document) {
    // The whole file is parsed whole: its pages and trailer, not the header
    // alone.
    return scanBlocks(fileHandle, ScanPlan{blockSize, kDscScanWholeFile, true}, document);
}

Result dscScanSections(int32_t fileHandle, int32_t blockLimit, DscDocument** document) {
    return scanBlocks(fileHandle, ScanPlan{kDscScanBlockSize, blockLimit, true}, document);
}

Result dscScanFile(int32_t fileHandle, DscDocument** document) {
    return dscScanBlocks(fileHandle, kDscScanBlockLimit, document);
}

Result dscPostScriptRange(int32_t fileHandle, int64_t* begin, int64_t* end) {
    if (auto r = seekToPostScript(fileHandle); !r.ok()) return r;
    const int32_t start = kernelFileSeek(fileHandle, 0, kKernelSeekCurrent);
    const int32_t size = kernelFileSeek(fileHandle, 0, kKernelSeekEnd);
    if (start < 0 || size < 0) {
        return kResultReadFailed;
    }
    int64_t partEnd = size;
    if (start != 0) {
        // A DOS EPS file: the length of the PostScript part follows its start.
        uint8_t length[4] = {};
        if (kernelFileSeek(fileHandle, 8, kKernelSeekStart) < 0 ||
            kernelFileRead(fileHandle, length, sizeof length) != sizeof length) {
            return kResultReadFailed;
        }
        partEnd = int64_t{start} + littleEndian32(length);
    }
    *end = partEnd < size ? partEnd : size;
    *begin = start < *end ? start : *end;
    return kResultOk;
}
