// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/own_file_readers.h"

#include "base/result.h"
#include "pdfwrite/header_block.h"
#include <pdffilter/kernel_services.h>

#include <cstring>
#include <string_view>

namespace {

// Notes the file position on construction; restore() seeks back to it. The
// readers restore it only on their way out with success: after a failure
// the position is left where the failing step put it.
class PositionKeeper {
  public:
    explicit PositionKeeper(int32_t file)
        : file_(file), position_(kernelFileSeek(file, 0, kKernelSeekCurrent)) {}
    [[nodiscard]] bool valid() const { return position_ >= 0; }
    [[nodiscard]] Result restore() const {
        return kernelFileSeek(file_, position_, kKernelSeekStart) == position_ ? kResultOk
                                                                               : kResultReadFailed;
    }

  private:
    int32_t file_;
    int32_t position_;
};

int32_t fileLength(int32_t file) {
    return kernelFileSeek(file, 0, kKernelSeekEnd);
}

// Reads exactly count bytes at offset: 1, or kResultReadFailed (a short read
// counts as a failure).
Result readAt(int32_t file, int32_t offset, void* buffer, int32_t count) {
    if (kernelFileSeek(file, offset, kKernelSeekStart) != offset) {
        return kResultReadFailed;
    }
    return kernelFileRead(file, buffer, count) == count ? kResultOk : kResultReadFailed;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The leading decimal number of text; false when it has no digit or does
// not fit in 31 bits.
bool leadingNumber(std::string_view text, int64_t* value) {
    int64_t n = 0;
    size_t i = 0;
    while (i < text.size() && isDigit(text[i])) {
        n = n * 10 + (text[i] - '0');
        if (n > INT32_MAX) {
            return false;
        }
        ++i;
    }
    *value = n;
    return i > 0;
}

bool isKidSeparator(char c) {
    return c == ' ' || c == '\n' || c == '\r';
}

// "2147483647 0 R ": the longest reference the writers produce.
constexpr int32_t kLongestReference = 15;

// The digits of a reference "N 0 R " at text, or 0 when text does not start
// with one of at most ten digits (text holds kLongestReference bytes).
int32_t referenceDigits(const char* text) {
    int32_t digits = 0;
    while (digits < 10 && isDigit(text[digits])) {
        ++digits;
    }
    return digits > 0 && std::memcmp(text + digits, " 0 R ", 5) == 0 ? digits : 0;
}

// The object number of a reference "N 0 R " at text and its length, or 0
// when there is none there or N is 0 or does not fit in 31 bits.
int32_t writersReference(const char* text, int32_t* length) {
    const int32_t digits = referenceDigits(text);
    int64_t number = 0;
    for (int32_t k = 0; k < digits; ++k) {
        number = number * 10 + (text[k] - '0');
    }
    *length = digits + 5;
    return number > INT32_MAX ? 0 : static_cast<int32_t>(number);
}

// Offsets relative to the page tree object's first byte.
constexpr int32_t kCountOffset = kPageTreeCountOffset;
constexpr int32_t kMaxCountDigits = 10;
constexpr size_t kMaxTokenLength = 64;

// The kids of a page tree, taken from the text after "/Kids [" as it is
// fed in pieces: tokens separated by blanks and line ends, up to the token
// "]". Each token is taken in one pass as it streams by (a token may span
// two pieces): its length, its first byte and its leading decimal number.
// A kid is the nonzero leading number of a token ("12 0 R" gives 12, then
// nothing for "0" and "R"). A page tree lists every page, so this is the
// one loop of an update that grows with the file.
class KidsReader {
  public:
    KidsReader(int64_t count, PageObjectList& kids) : count_(count), kids_(kids) {}

    // Takes the next piece; stops at the closing "]". 1, kResultNotOwnFile
    // (more kids than the count, a token longer than any of the writers'),
    // or kResultNoMemory when the list cannot grow.
    [[nodiscard]] Result feed(const char* piece, int32_t n) {
        for (int32_t i = 0; i < n && !closed_; ++i) {
            // The writers' form "N 0 R " in one step where it stands whole
            // in the piece; it gives what the tokens "N", "0" and "R" give.
            if (tokenLength_ == 0 && n - i >= kLongestReference) {
                int32_t length = 0;
                if (const int32_t kid = writersReference(piece + i, &length); kid > 0) {
                    if (auto r = addKid(kid); !r.ok()) return r;
                    i += length - 1;
                    continue;
                }
            }
            if (auto r = take(piece[i]); !r.ok()) return r;
        }
        return kResultOk;
    }

    // The end of the file: a token still open ends there.
    [[nodiscard]] Result end() { return !closed_ && tokenLength_ > 0 ? finishToken() : kResultOk; }

    [[nodiscard]] bool closed() const { return closed_; }

  private:
    Result take(char c) {
        if (isKidSeparator(c)) {
            return tokenLength_ > 0 ? finishToken() : kResultOk;
        }
        if (tokenLength_ == 0) {
            firstByte_ = c;
            inNumber_ = true;
            number_ = 0;
        } else if (tokenLength_ >= kMaxTokenLength) {
            return kResultNotOwnFile; // no token of the writers is this long
        }
        ++tokenLength_;
        if (inNumber_) {
            if (isDigit(c) && number_ <= INT32_MAX) {
                number_ = number_ * 10 + (c - '0');
            } else {
                inNumber_ = false;
            }
        }
        return kResultOk;
    }

    Result finishToken() {
        const size_t length = tokenLength_;
        tokenLength_ = 0;
        if (length == 1 && firstByte_ == ']') {
            closed_ = true;
            return kResultOk;
        }
        if (number_ <= 0 || number_ > INT32_MAX) {
            return kResultOk; // no leading number, or none that fits
        }
        return addKid(static_cast<int32_t>(number_));
    }

    Result addKid(int32_t kid) {
        if (kids_.size() >= count_) {
            return kResultNotOwnFile; // more kids than the count
        }
        return kids_.append(kid) ? kResultOk : kResultNoMemory;
    }

    int64_t count_;
    PageObjectList& kids_;
    bool closed_ = false;
    size_t tokenLength_ = 0;
    char firstByte_ = 0;
    bool inNumber_ = false; // still within the token's leading digits
    int64_t number_ = 0;
};

} // namespace

Result checkOwnHeader(int32_t file) {
    PositionKeeper keeper(file);
    uint8_t header[kOwnHeaderLength] = {};
    if (!keeper.valid() || kernelFileSeek(file, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    const int32_t n = kernelFileRead(file, header, static_cast<int32_t>(kOwnHeaderLength));
    if (n < 0) {
        return kResultReadFailed;
    }
    if (!isOwnHeader(header, static_cast<size_t>(n))) {
        return kResultNotOwnFile;
    }
    return keeper.restore();
}

Result checkLengthStamp(int32_t file) {
    PositionKeeper keeper(file);
    uint8_t stamp[4];
    if (!keeper.valid() || !readAt(file, kHeaderLengthField, stamp, 4).ok()) {
        return kResultReadFailed;
    }
    const int32_t length = fileLength(file);
    if (length < 0) {
        return kResultReadFailed;
    }
    if (length != static_cast<int32_t>(littleEndian32(stamp))) {
        return kResultNotOwnFile;
    }
    return keeper.restore();
}

Result readHeaderFields(int32_t file, HeaderFields* fields) {
    PositionKeeper keeper(file);
    uint8_t bytes[kHeaderFieldsLength];
    if (!keeper.valid() || !readAt(file, kHeaderPagesOffsetField, bytes, sizeof bytes).ok()) {
        return kResultReadFailed;
    }
    *fields = decodeHeaderFields(bytes);
    return keeper.restore();
}

Result readHeaderField(int32_t file, int32_t fieldOffset, int32_t* value) {
    PositionKeeper keeper(file);
    uint8_t bytes[4];
    if (!keeper.valid() || !readAt(file, fieldOffset, bytes, 4).ok()) {
        return kResultReadFailed;
    }
    *value = static_cast<int32_t>(littleEndian32(bytes));
    return keeper.restore();
}

Result readPageList(int32_t file, int32_t* pageCount, PageObjectList& pageObjects) {
    PositionKeeper keeper(file);
    if (!keeper.valid()) {
        return kResultReadFailed;
    }
    int32_t pagesOffset = 0;
    if (auto r = readHeaderField(file, kHeaderPagesOffsetField, &pagesOffset); !r.ok()) return r;
    const int32_t length = fileLength(file);
    if (length < 0) {
        return kResultReadFailed;
    }
    // The page tree lies behind the header block, and its count inside the file.
    if (pagesOffset < kHeaderBlockLength || pagesOffset > length - kCountOffset - 1) {
        return kResultNotOwnFile;
    }
    char countText[kMaxCountDigits + 1] = {};
    const int32_t countStart = pagesOffset + kCountOffset;
    const int32_t available =
        length - countStart < kMaxCountDigits ? length - countStart : kMaxCountDigits;
    if (auto r = readAt(file, countStart, countText, available); !r.ok()) return r;
    int64_t count = 0;
    if (!leadingNumber(std::string_view(countText, static_cast<size_t>(available)), &count) ||
        count < 1) {
        return kResultNotOwnFile;
    }
    size_t digits = 0;
    while (digits < static_cast<size_t>(available) && isDigit(countText[digits])) {
        ++digits;
    }
    // One line-end byte and "/Kids [" follow the digits.
    const int64_t kidsStart = static_cast<int64_t>(countStart) + static_cast<int64_t>(digits) + 1 +
                              static_cast<int64_t>(sizeof kPageTreeKids - 1);
    if (kidsStart >= length) {
        return kResultNotOwnFile;
    }
    if (kernelFileSeek(file, static_cast<int32_t>(kidsStart), kKernelSeekStart) != kidsStart) {
        return kResultReadFailed;
    }

    KidsReader kids(count, pageObjects);
    char piece[16384];
    while (!kids.closed()) {
        const int32_t n = kernelFileRead(file, piece, sizeof piece);
        if (n < 0) {
            return kResultReadFailed;
        }
        if (n == 0) {
            if (auto r = kids.end(); !r.ok()) return r;
            break;
        }
        if (auto r = kids.feed(piece, n); !r.ok()) return r;
    }
    if (!kids.closed() || pageObjects.size() != count) {
        return kResultNotOwnFile;
    }
    *pageCount = static_cast<int32_t>(count);
    return keeper.restore();
}

Result readPreviousXref(int32_t file, int32_t* value) {
    PositionKeeper keeper(file);
    if (!keeper.valid()) {
        return kResultReadFailed;
    }
    const int32_t length = fileLength(file);
    if (length < 20) {
        return length < 0 ? kResultReadFailed : kResultNotOwnFile;
    }
    char tail[21] = {};
    if (!readAt(file, length - 20, tail, 20).ok()) {
        return kResultReadFailed;
    }
    // Tokens separated by line ends; the first with a nonzero leading number.
    int64_t offset = 0;
    std::string_view text(tail, 20);
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view token = text.substr(0, end);
        int64_t number = 0;
        if (leadingNumber(token, &number) && number != 0) {
            offset = number;
            break;
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    char keyword[4];
    if (offset <= 0 || offset > length - 4 ||
        !readAt(file, static_cast<int32_t>(offset), keyword, 4).ok() ||
        std::memcmp(keyword, "xref", 4) != 0) {
        return kResultNotOwnFile;
    }
    *value = static_cast<int32_t>(offset);
    return keeper.restore();
}

Result checkGroupFields(int32_t lastGroupFirstObject, int32_t sizeField) {
    const int64_t nextSize = static_cast<int64_t>(sizeField) + kObjectsPerPageGroup;
    if (lastGroupFirstObject < PageGroupObjects::firstOfNewFile(false).page ||
        static_cast<int64_t>(lastGroupFirstObject) + kObjectsPerPageGroup > sizeField ||
        nextSize > INT32_MAX) {
        return kResultNotOwnFile;
    }
    return kResultOk;
}

Result writeHeaderField(int32_t file, int32_t fieldOffset, int32_t value) {
    const int32_t position = kernelFileSeek(file, 0, kKernelSeekCurrent);
    if (position < 0 || kernelFileSeek(file, fieldOffset, kKernelSeekStart) != fieldOffset) {
        return kResultReadFailed;
    }
    uint8_t bytes[4];
    putLittleEndian32(bytes, static_cast<uint32_t>(value));
    if (kernelFileWrite(file, bytes, 4) != 4) {
        return kResultWriteFailed;
    }
    return kernelFileSeek(file, position, kKernelSeekStart) == position ? kResultOk
                                                                        : kResultReadFailed;
}
