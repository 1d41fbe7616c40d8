// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/update/section_text.h"

#include "base/result.h"
#include <pdffilter/kernel_services.h>

#include <charconv>
#include <cstdio>
#include <cstring>

// Twenty-four characters hold the longest int64_t, twenty with its sign, so to_chars cannot run
// out of room and its error code needs no check.
SectionText& SectionText::number(int64_t value) {
    // A page tree lists every page: this runs once per kid.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, end.ptr);
    return *this;
}

SectionText& SectionText::reference(int32_t objectNumber) {
    char text[24];
    // An int32_t takes at most 11 characters, so the five-byte suffix still fits behind it; 12
    // becomes "12 0 R ".
    char* end = std::to_chars(text, text + 16, objectNumber).ptr;
    std::memcpy(end, " 0 R ", 5);
    text_.append(text, end + 5);
    return *this;
}

SectionText& SectionText::inUseEntry(int64_t offset) {
    char entry[32];
    // Padding keeps the entry at its fixed 20 bytes: offset 1234 gives "0000001234 00000 n" and
    // the line end.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(offset));
    text_ += entry;
    return *this;
}

Result writeSectionAtEnd(int32_t file, const SectionText& section) {
    if (section.position() > INT32_MAX) {
        return kResultInvalidRequest;
    }
    const int32_t end = kernelFileSeek(file, 0, kKernelSeekEnd);
    if (end < 0) {
        return kResultReadFailed;
    }
    const auto size = static_cast<int32_t>(section.bytes().size());
    // The check above also keeps this size within int32_t. A short write leaves its bytes in the
    // file for the caller to cut off.
    return kernelFileWrite(file, section.bytes().data(), size) == size ? kResultOk
                                                                       : kResultWriteFailed;
}
