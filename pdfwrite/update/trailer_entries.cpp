// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/trailer_entries.h"

#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <string_view>

namespace {

constexpr int32_t kTailBytes = 4096;

// The value of a hexadecimal digit in either case, or -1 for any other character, which
// parseFirstId takes as a malformed ID.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The first element of "/ID[<hex><hex>]" as 16 bytes.
bool parseFirstId(std::string_view entry, Digest16* id) {
    const size_t open = entry.find('<');
    if (open == std::string_view::npos || entry.size() < open + 1 + 32) {
        return false;
    }
    // Digit pair i starts at open + 1 + 2 * i, so "<4F" gives 0x4F as the first byte. A bad digit
    // stops the loop with the earlier bytes already stored, so id counts only when the result is
    // true.
    for (size_t i = 0; i < 16; ++i) {
        const int high = hexValue(entry[open + 1 + 2 * i]);
        const int low = hexValue(entry[open + 2 + 2 * i]);
        if (high < 0 || low < 0) {
            return false;
        }
        (*id)[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // This index is within the entry: the caller's text ends with ']', which would have failed as
    // a digit above if the entry were one character shorter.
    return entry[open + 33] == '>';
}

} // namespace

Result readTrailerSecurity(int32_t file, TrailerSecurity* security) {
    const int32_t position = kernelFileSeek(file, 0, kKernelSeekCurrent);
    const int32_t length = kernelFileSeek(file, 0, kKernelSeekEnd);
    if (position < 0 || length < 0) {
        return kResultReadFailed;
    }
    // A shorter file is read whole; one of 10,000 bytes is read from offset 5,904.
    const int32_t count = length < kTailBytes ? length : kTailBytes;
    std::string tail(static_cast<size_t>(count), '\0');
    if (kernelFileSeek(file, length - count, kKernelSeekStart) != length - count ||
        kernelFileRead(file, tail.data(), count) != count) {
        return kResultReadFailed;
    }
    const size_t start = tail.rfind("trailer");
    if (start == std::string::npos) {
        return kResultNotOwnFile;
    }
    const std::string_view trailer = std::string_view(tail).substr(start);
    // Filled here and handed over at the end, so a failure leaves the caller's structure as it
    // was.
    TrailerSecurity found;
    if (const size_t e = trailer.find("/Encrypt"); e != std::string_view::npos) {
        // The name "/Encrypt" has no capital R, so the first one found ends the reference: in
        // "/Encrypt 4 0 R" it is 13 characters on. The limit of 40 keeps an R from far behind from
        // being taken for it.
        const size_t r = trailer.find('R', e);
        if (r == std::string_view::npos || r - e > 40) {
            return kResultNotOwnFile;
        }
        found.encrypted = true;
        found.encryptEntry = std::string(trailer.substr(e, r - e + 1));
    }
    if (const size_t i = trailer.find("/ID"); i != std::string_view::npos) {
        const size_t close = trailer.find(']', i);
        if (close == std::string_view::npos || close - i > 200) {
            return kResultNotOwnFile;
        }
        found.idEntry = std::string(trailer.substr(i, close - i + 1));
        // An ID that does not parse is no failure: its text is kept for later trailers to repeat,
        // and only hasFileId stays false.
        found.hasFileId = parseFirstId(found.idEntry, &found.fileId);
    }
    if (kernelFileSeek(file, position, kKernelSeekStart) != position) {
        return kResultReadFailed;
    }
    *security = std::move(found);
    return kResultOk;
}
