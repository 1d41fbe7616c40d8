// What a host needs to know of the files this filter writes to recognise
// them and their update sections: the header block and the text each
// incremental-update section begins with.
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

#include <cstddef>
#include <cstdint>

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

// Every page group has seven objects; the newest group's first object plus
// seven is the file's /Size.
inline constexpr int32_t kPageGroupObjects = 7;

// The first object of every update section (append, insert, replace and
// page deletion): a new version of the information dictionary.
inline constexpr char kSectionInfoObject[] = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";
// What follows it: a new page tree (append, insert, deletion) ...
inline constexpr char kSectionPageTree[] = "3 0 obj\r<<\r/Type /Pages\r/Count ";
// ... or, after the replaced page's object number, its new version.
inline constexpr char kSectionReplacedPage[] = " 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 ";
