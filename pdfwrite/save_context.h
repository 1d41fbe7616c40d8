// SPDX-License-Identifier: AGPL-3.0-or-later
// The state of one fltSave call. It lives on the caller's stack; its
// destructor releases what the save acquired (the row services' state, the
// target file, the lists), so every way out of a save releases it.
#pragma once

#include "base/kernel_file.h"
#include "base/result.h"
#include "pdfcrypt/security_handler.h"
#include "pdfwrite/coded/coded_picture.h"
#include "pdfwrite/record_list.h"
#include "pdfwrite/replacement_file.h"
#include "pdfwrite/stream/kernel_file_sink.h"
#include "pdfwrite/update/own_file_readers.h"
#include "pdfwrite/update/trailer_entries.h"
#include <pdffilter/records.h>

#include <array>
#include <cstdint>

enum PageMode : int32_t {
    kPageModeAppend = 0,
    kPageModeInsert = 1,
    kPageModeReplace = 2,
    kPageModeNewFile = 3,
};

enum CompressionKind : int32_t {
    kCompressionNone = 0,
    kCompressionFaxG3 = 1,   // CCITT Group 3, one-dimensional
    kCompressionFaxG3D2 = 2, // CCITT Group 3, two-dimensional
    kCompressionFaxG4 = 3,   // CCITT Group 4
    kCompressionJpeg = 4,
    kCompressionLzw = 7,
    kCompressionJbig2 = 8,
};

enum AsciiEncoding : int32_t {
    kAsciiNone = 0,
    kAscii85 = 1,
    kAsciiHex = 2,
};

// The standard security handler's state for the file being written.
struct EncryptionState {
    bool encrypted = false;
    bool use128Bit = false;
    int32_t version = 1;   // /V: 1 for 40-bit, 2 for 128-bit
    int32_t keyLength = 5; // n bytes: 5 or 16
    int32_t permissions = 0;
    Entry32 ownerEntry{};
    Entry32 userEntry{};
    Digest16 key{};
    // The first element of the trailer's /ID, from which the key derives.
    Digest16 fileId{};
};

// What the request asks for, read from it before the target is touched
// (pdfwrite/format_check.h) and fixed for the rest of the page: a save of
// one page keeps them for the whole save, a save of many pages
// (pdfwrite/page_sequence_save.h) takes each page's own.
struct SaveInputs {
    CompressionKind compressionKind = kCompressionJpeg;
    AsciiEncoding asciiEncoding = kAscii85;
    // 0, 1 or 2 for the JPEG formats 150, 151 and 152.
    int32_t jpegSubformat = 0;
    // The largest length the file may reach; a write past it is refused
    // with kResultInvalidRequest and sets sizeLimitReached.
    int64_t fileSizeLimit = kMaxPdfFileBytes;
    // Non-null: the page's image is this coded picture (fltSaveCoded), not
    // the request's bitmap, whose row services are then not called.
    const CodedPicture* coded = nullptr;
};

// A new file: written from byte 0 into a private file beside the target,
// which takes the target's place once complete.
struct NewFilePlan {
    ReplacementFile replacement;
};

// An existing own file as the readers found it (pdfwrite/update/
// existing_target.h). Nothing changes it once read.
struct TargetFacts {
    int32_t pageCount = 1;
    // Its newest page tree's kids, in page order.
    PageObjectList pageObjects;
    // The header fields at bytes 27 and 31.
    int32_t lastGroupFirstObject = 0;
    int32_t sizeField = 0;
    // The newest cross-reference section, which the new trailer's /Prev
    // names.
    int32_t previousXref = 0;
    // Its header fields (the length among them), which a failed update
    // puts back, and the security entries of its newest trailer, which
    // every update section repeats.
    HeaderFields fields;
    TrailerSecurity trailer;
};

// Where the update section put its objects, and what the header fields are
// to say once it is committed (the length is taken at the commit).
struct SectionPlacement {
    int32_t infoOffset = 0;
    int32_t pageObjectOffset = 0;
    HeaderFields committed;
};

// A save into an existing own file: the page mode settled against the
// target, the target's facts, and the section the writer places.
struct UpdatePlan {
    PageMode pageMode = kPageModeAppend;
    // 1-based target page for insert and replace.
    int32_t pageNumber = 0;
    TargetFacts target;
    SectionPlacement section;
};

struct SaveContext {
    explicit SaveContext(SaveRequest* saveRequest, const SaveInputs& saveInputs = {})
        : request(saveRequest), inputs(saveInputs) {}
    ~SaveContext();
    SaveContext(const SaveContext&) = delete;
    SaveContext& operator=(const SaveContext&) = delete;

    // Stores the object number and offset (0 = the current position of
    // file) and appends them to objectOffsets. Gives 1, kResultNoMemory
    // when the list cannot grow (a cross-reference table missing an object
    // would be a broken file), kResultReadFailed when the position cannot
    // be had.
    [[nodiscard]] Result recordObjectOffset(int32_t objectNumber, int32_t offset);

    // Calls finishRows when prepareRows gave a row buffer and copies the
    // four values back. Run by the destructor; running it twice is harmless.
    void finishRowServices();

    // The page being written: its request and what it asks for.
    SaveRequest* request;
    SaveInputs inputs;
    // From prepareRows: the rows as they are delivered (sizes and
    // resolutions written into the PDF come from it).
    KernelBitmap* preparedBitmap = nullptr;
    // From prepareRows: from its ninth byte, the rows' palette, 4 bytes per
    // entry (blue, green, red, 0).
    void* conversionInfo = nullptr;
    // Non-null: finishRows is owed.
    uint8_t* rowBuffer = nullptr;
    // A coded picture's stand-ins for what prepareRows gives: the record
    // that preparedBitmap names (size and resolution), and the conversion
    // information whose palette (from its ninth byte) the gray ramp fills,
    // as the row services give it to a gray JPEG page.
    KernelBitmap codedBitmap{};
    std::array<uint8_t, 8 + 256 * 4> codedConversion{};
    // True: the save writes a new file (newFilePlan), not an update section
    // (update).
    bool newFile = true;
    // Declared before file, so that file is closed before a private file
    // left over is removed.
    NewFilePlan newFilePlan;
    // The target file (or, for a new file, the private file), open for
    // reading and writing.
    KernelFile file;
    RecordList objectOffsets{sizeof(ObjectOffset), 20};
    ObjectOffset pendingOffset{0, 0, 1};
    int32_t imageIndex = 1;
    EncryptionState encryption;
    UpdatePlan update;
    // Set when a write was refused at inputs.fileSizeLimit.
    bool sizeLimitReached = false;
};
