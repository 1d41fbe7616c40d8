/*
 * Gathers decimal numbers and cross-reference entries in one string, then appends the finished
 * text to an open file with a single write.
 */
#include "pdfwrite/section_text.h"

#include "filter/kernel_services.h"
#include "filter/result.h"

#include <cstdio>

SectionText& SectionText::number(int64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    text_ += digits;
    return *this;
}

SectionText& SectionText::inUseEntry(int64_t offset) {
    char entry[32];
    // Ten zero-padded digits, five more and a two-byte line end make exactly 20 bytes: 1234 gives
    // "0000001234 00000 n" plus CR LF.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(offset));
    text_ += entry;
    return *this;
}

int32_t writeSectionAtEnd(int32_t file, const SectionText& section) {
    if (section.position() > INT32_MAX) {
        return kResultInvalidRequest;
    }
    const int32_t end = kernelFileSeek(file, 0, kKernelSeekEnd);
    if (end < 0) {
        return kResultReadFailed;
    }
    const auto size = static_cast<int32_t>(section.bytes().size());
    // Any count other than size, short or negative, is a failure.
    return kernelFileWrite(file, section.bytes().data(), size) == size ? kResultOk
                                                                       : kResultWriteFailed;
}
