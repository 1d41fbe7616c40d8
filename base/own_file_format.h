// SPDX-License-Identifier: AGPL-3.0-or-later
// The format of the files this filter writes, in one place: the writers
// build them from these names and texts, and the readers, the update steps
// and the command's repair recognise them by the same, so that a change to
// one byte of the format reaches all of them at once.
//
// Header block (bytes 0 to 39), fields 32-bit, least significant byte first:
//   0-22  "%PDF-1.4\n%dhi9hklfrp25\n" (128-bit encrypted) or "%PDF-1.2\n...";
//         the second line marks the file as this filter's own
//   23-26 unsigned: offset of the newest page tree object ("3 0 obj")
//   27-30 signed: first object number of the newest page group
//   31-34 signed: the trailer's /Size of the newest file part
//   35-38 signed: the file's length, stamped after every save
//   39    "\n"
// An update appends its section first and then rewrites bytes 23 to 38 in
// one write, so bytes past the stamped length are a section that was never
// completed.
#pragma once

#include "base/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fixed objects of every file. Object 4 is the encryption dictionary of
// an encrypted file; in a plain file it is the first page group's page.
inline constexpr int32_t kInfoObject = 1;
inline constexpr int32_t kCatalogObject = 2;
inline constexpr int32_t kPagesObject = 3;
inline constexpr int32_t kEncryptObject = 4;

// Every page carries a group of seven objects; the newest group's first
// object plus seven is the file's /Size.
inline constexpr int32_t kObjectsPerPageGroup = 7;

// The objects of one page group, numbered from its first. The writer puts
// them in the order page, content, contentLength, palette, paletteLength,
// image, imageLength.
struct PageGroupObjects {
    int32_t page;          // a: the page object
    int32_t content;       // a + 1: its content stream
    int32_t contentLength; // a + 2
    int32_t image;         // a + 3: the image XObject
    int32_t imageLength;   // a + 4
    int32_t palette;       // a + 5: the palette stream
    int32_t paletteLength; // a + 6

    [[nodiscard]] static constexpr PageGroupObjects startingAt(int32_t first) {
        return {first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6};
    }
    // The first object of a new file's only group: after the encryption
    // dictionary when there is one.
    [[nodiscard]] static constexpr PageGroupObjects firstOfNewFile(bool encrypted) {
        return startingAt(encrypted ? kEncryptObject + 1 : kEncryptObject);
    }
    // The first object after the group: the group that follows it starts
    // there, and a file whose newest group this is has this /Size.
    [[nodiscard]] constexpr int32_t end() const { return page + kObjectsPerPageGroup; }
};

inline constexpr char kOwnHeader12[] = "%PDF-1.2\n%dhi9hklfrp25\n";
inline constexpr char kOwnHeader14[] = "%PDF-1.4\n%dhi9hklfrp25\n";
inline constexpr size_t kOwnHeaderLength = 23;

inline constexpr int32_t kHeaderPagesOffsetField = 23;
inline constexpr int32_t kHeaderLastGroupField = 27;
inline constexpr int32_t kHeaderSizeField = 31;
inline constexpr int32_t kHeaderLengthField = 35;
// Where a file keeps its length: the length stamp.
inline constexpr int32_t kLengthStampOffset = kHeaderLengthField;
inline constexpr int32_t kHeaderBlockLength = 40;
// Bytes 23 to 38: the four fields an update rewrites together.
inline constexpr int32_t kHeaderFieldsLength = 16;
// What a new file's length field holds until its length is stamped.
inline constexpr int32_t kUnstampedLength = 11;

// The four header fields (bytes 23 to 38).
struct HeaderFields {
    int32_t pagesOffset = 0;
    int32_t lastGroupFirstObject = 0;
    int32_t size = 0;
    int32_t length = 0;

    bool operator==(const HeaderFields&) const = default;
};

// The 16 bytes of the fields, as bytes 23 to 38 hold them.
void encodeHeaderFields(const HeaderFields& fields, uint8_t* bytes);
[[nodiscard]] HeaderFields decodeHeaderFields(const uint8_t* bytes);

// One field of a whole header block (block holds kHeaderBlockLength bytes;
// fieldOffset is one of the kHeader...Field offsets).
[[nodiscard]] int32_t headerField(const uint8_t* block, int32_t fieldOffset);

// The whole 40-byte block: the header line pair (1.4 for 128-bit
// encryption), the fields and "\n".
void encodeHeaderBlock(bool pdf14, const HeaderFields& fields, uint8_t* block);

// True when the count bytes begin with one of the two own headers.
[[nodiscard]] bool isOwnHeader(const uint8_t* bytes, size_t count);

// The page tree object (kPagesObject), where the page tree field points:
// its head up to the page count, in a new file and in an update section.
// The count's digits follow at kPageTreeCountOffset, then one line-end
// byte and kPageTreeKids.
inline constexpr char kPageTreeObjectStart[] = "3 0 obj";
inline constexpr char kNewFilePageTree[] = "3 0 obj\n<<\n/Type /Pages\n/Count ";
inline constexpr char kSectionPageTree[] = "3 0 obj\r<<\r/Type /Pages\r/Count ";
inline constexpr int32_t kPageTreeCountOffset = sizeof kSectionPageTree - 1;
inline constexpr char kPageTreeKids[] = "/Kids [";

// The first object of every update section (append, insert, replace and
// page deletion): a new version of the information dictionary.
inline constexpr char kSectionInfoObject[] = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";
// What follows it: a new page tree (append, insert, deletion, which begins
// kSectionPageTree) or, after the replaced page's object number, its new
// version.
inline constexpr char kSectionReplacedPage[] = " 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 ";

// True when tail is how an update section begins: the information
// dictionary, then a page tree or a replaced page object. tail may end
// anywhere (an update interrupted at any byte), even inside the
// information dictionary.
[[nodiscard]] bool isSectionOpening(std::string_view tail);
