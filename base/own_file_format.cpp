// SPDX-License-Identifier: AGPL-3.0-or-later
#include "base/own_file_format.h"

#include <cstring>

namespace {

// The texts that carry a fixed object's number begin with that number.
constexpr bool beginsWithObject(std::string_view text, int32_t number) {
    // Works for one-digit object numbers only, as '0' + number must be a single character: 3 gives
    // '3', so "3 0 obj" passes.
    return text.size() > 2 && text[0] == static_cast<char>('0' + number) && text[1] == ' ';
}

// These checks tie texts and offsets written out by hand to the object numbers and field positions
// they depend on, so changing one side alone stops the build.
static_assert(beginsWithObject(kPageTreeObjectStart, kPagesObject));
static_assert(std::string_view(kNewFilePageTree).starts_with(kPageTreeObjectStart));
static_assert(std::string_view(kSectionPageTree).starts_with(kPageTreeObjectStart));
static_assert(beginsWithObject(kSectionInfoObject, kInfoObject));
// The readers find the count at the same place in both forms.
static_assert(sizeof kNewFilePageTree == sizeof kSectionPageTree);
// "3 0 obj", "<<" and "/Type /Pages", each with its line end, take 8 + 3 + 13 bytes and "/Count "
// 7 more: 31.
static_assert(kPageTreeCountOffset == 31);
static_assert(kHeaderPagesOffsetField == kOwnHeaderLength);
// The last field starts at 35 and takes 4 bytes, the line end 1: 40.
static_assert(kHeaderLengthField + 4 + 1 == kHeaderBlockLength);
static_assert(kHeaderFieldsLength == kHeaderLengthField + 4 - kHeaderPagesOffsetField);

// True when text is expected, or the first bytes of it (the tail may end
// anywhere), up to the end of text. Consumes what matched.
bool matchesOpening(std::string_view& text, std::string_view expected) {
    // Only the shorter length is compared, so an empty text matches anything. On a mismatch text
    // stays untouched.
    const size_t n = text.size() < expected.size() ? text.size() : expected.size();
    if (text.substr(0, n) != expected.substr(0, n)) {
        return false;
    }
    text.remove_prefix(n);
    return true;
}

} // namespace

void encodeHeaderFields(const HeaderFields& fields, uint8_t* bytes) {
    putLittleEndian32(bytes, static_cast<uint32_t>(fields.pagesOffset));
    putLittleEndian32(bytes + 4, static_cast<uint32_t>(fields.lastGroupFirstObject));
    putLittleEndian32(bytes + 8, static_cast<uint32_t>(fields.size));
    putLittleEndian32(bytes + 12, static_cast<uint32_t>(fields.length));
}

HeaderFields decodeHeaderFields(const uint8_t* bytes) {
    HeaderFields fields;
    fields.pagesOffset = static_cast<int32_t>(littleEndian32(bytes));
    fields.lastGroupFirstObject = static_cast<int32_t>(littleEndian32(bytes + 4));
    fields.size = static_cast<int32_t>(littleEndian32(bytes + 8));
    fields.length = static_cast<int32_t>(littleEndian32(bytes + 12));
    return fields;
}

int32_t headerField(const uint8_t* block, int32_t fieldOffset) {
    return static_cast<int32_t>(littleEndian32(block + fieldOffset));
}

void encodeHeaderBlock(bool pdf14, const HeaderFields& fields, uint8_t* block) {
    // Copies 23 characters without the terminating zero; the fields begin right there.
    std::memcpy(block, pdf14 ? kOwnHeader14 : kOwnHeader12, kOwnHeaderLength);
    encodeHeaderFields(fields, block + kHeaderPagesOffsetField);
    block[kHeaderBlockLength - 1] = '\n';
}

bool isOwnHeader(const uint8_t* bytes, size_t count) {
    // The count is tested first, so memcmp never reads past a short input.
    return count >= kOwnHeaderLength && (std::memcmp(bytes, kOwnHeader12, kOwnHeaderLength) == 0 ||
                                         std::memcmp(bytes, kOwnHeader14, kOwnHeaderLength) == 0);
}

bool isSectionOpening(std::string_view tail) {
    if (!matchesOpening(tail, kSectionInfoObject)) {
        return false;
    }
    if (tail.empty()) {
        return true; // it ends inside the information dictionary or after it
    }
    std::string_view pageTree = tail;
    if (matchesOpening(pageTree, kSectionPageTree)) {
        return true;
    }
    size_t digits = 0;
    // A replaced page can have any object number, so its digits are skipped before the fixed text
    // is compared: "12 0 obj" leaves " 0 obj". A tail that ends within the digits leaves nothing
    // and counts as a match.
    while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') {
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    tail.remove_prefix(digits);
    return matchesOpening(tail, kSectionReplacedPage);
}
