// SPDX-License-Identifier: AGPL-3.0-or-later
// The record the DSC parser fills: what the Document Structuring Convention
// comments of a PostScript or EPS stream say (bounding box, pages, media,
// orientation, section ranges, texts), plus the scanner's own state.
//
// Offsets are unsigned 32-bit counts of bytes from the first byte handed to
// the parser; a section offset is 0 while the section has not been seen.
// Texts are NUL-terminated strings in the record's string store and are
// never released one by one. "Owned" members are released by dscReset and
// dscDestroy; references marked "not owned" point into `media` or into
// knownMedia and are never released through the reference.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kDscBufferSize = 8192;
inline constexpr uint32_t kDscKeywordLineSize = 256;
inline constexpr int32_t kDscStringBlockSize = 4096;
inline constexpr uint32_t kDscPageGrowth = 128;

// The scanner's sections, in the order they may follow each other.
enum DscSection : int32_t {
    DscSectionType = 0,
    DscSectionComments = 1,
    DscSectionPrePreview = 2,
    DscSectionPreview = 3,
    DscSectionPreDefaults = 4,
    DscSectionDefaults = 5,
    DscSectionPreProlog = 6,
    DscSectionProlog = 7,
    DscSectionPreSetup = 8,
    DscSectionSetup = 9,
    DscSectionPrePage = 10,
    DscSectionPage = 11,
    DscSectionPreTrailer = 12,
    DscSectionTrailer = 13,
    DscSectionEof = 14,
};

struct DscBoundingBox {
    int32_t llx; // each coordinate rounded
    int32_t lly;
    int32_t urx;
    int32_t ury;
    // The extent as the comment wrote it, before the coordinates were
    // rounded (a "%%HiResBoundingBox:" or a fractional box): the
    // interpreter crops an EPS page to this size. 0 when not read from a
    // comment.
    float exactWidth = 0;
    float exactHeight = 0;
};

// The four numbers of a "%%ViewingOrientation:" comment, in the order given.
struct DscMatrix {
    float a;
    float b;
    float c;
    float d;
};

struct DscMedia {
    const char* name;         // may be absent
    float width;              // points
    float height;             // points
    float weight;             // paper weight
    const char* colour;       // may be absent
    const char* type;         // paper type or form; may be absent
    DscBoundingBox* mediaBox; // owned, never filled by this parser
};

// The fields of a DOS EPS binary header, as read from the file.
struct DscDosEpsHeader {
    uint32_t postScriptBegin;
    uint32_t postScriptLength;
    uint32_t metafileBegin;
    uint32_t metafileLength;
    uint32_t tiffBegin;
    uint32_t tiffLength;
    uint32_t checksum; // the header's 16-bit checksum, widened
};

struct DscPage {
    int32_t ordinal;               // the ordinal of the "%%Page:" line
    const char* label;             // filled with the 1-based index at the end when empty
    uint32_t begin;                // offset of the "%%Page:" line
    uint32_t end;                  // offset where the page ends
    int32_t orientation;           // 0 not given, 1 Portrait, 2 Landscape
    const DscMedia* media;         // not owned, may be absent
    DscBoundingBox* boundingBox;   // owned, may be absent
    DscMatrix* viewingOrientation; // owned, may be absent
};

// One block of the string store; strings never span two blocks.
struct DscStringBlock {
    int32_t used;         // bytes taken
    int32_t size;         // always kDscStringBlockSize
    char* data;           // the block's area
    DscStringBlock* next; // the following block, or none
};

struct DscDocument;

// Receives the parser's messages (NUL-terminated texts).
using DscMessageHook = void (*)(uintptr_t callerData, const char* text);
// Answers the parser's questions (see askQuestion); the text is the line in
// question (or a composed text), not NUL-terminated.
using DscDecisionHook = int32_t (*)(uintptr_t callerData, DscDocument* document, int32_t question,
                                    const char* lineStart, uint32_t lineLength);
// Allocation routines. They are used only when both are set, for blocks
// taken after they were set; every block goes back to the heap it came from.
using DscAllocHook = void* (*)(uintptr_t memoryContext, size_t size);
using DscFreeHook = void (*)(uintptr_t memoryContext, void* block);

struct DscDocument {
    int32_t isDsc;         // the first line begins "%!PS-Adobe"
    int32_t hasCtrlD;      // a Ctrl-D stood in front of the first line
    int32_t hasPjl;        // the stream began with the PJL universal exit
    int32_t isEpsf;        // the first line names an EPS file (end checks may clear it)
    int32_t isPdf;         // the stream begins "%PDF-"
    const char* firstLine; // leading blanks removed, cut at its first CR or LF
    int32_t languageLevel; // 1, 2 or 3; 0 when not given
    int32_t dataKind;      // 1 Clean7Bit, 2 Clean8Bit, 3 Binary; 0 when not given
    uint32_t beginComments;
    uint32_t endComments;
    uint32_t beginPreview;
    uint32_t endPreview;
    uint32_t beginDefaults;
    uint32_t endDefaults;
    uint32_t beginProlog;
    uint32_t endProlog;
    uint32_t beginSetup;
    uint32_t endSetup;
    uint32_t beginTrailer;
    uint32_t endTrailer;
    DscPage* pages;                // in the order met
    uint32_t pageCount;            // entries used in pages
    int32_t pagesDeclared;         // first number of "%%Pages:"; 0 when not given
    int32_t pageOrder;             // 0 not given, 1 Ascend, 2 Descend, 3 Special
    int32_t orientation;           // 0 not given, 1 Portrait, 2 Landscape
    DscMatrix* viewingOrientation; // owned, may be absent
    uint32_t mediaCount;
    DscMedia** media;                       // owned array of owned entries
    const DscMedia* defaultMedia;           // not owned, may be absent
    DscBoundingBox* boundingBox;            // owned, may be absent
    DscBoundingBox* defaultPageBoundingBox; // owned, may be absent
    DscDosEpsHeader* dosEpsHeader;          // owned, may be absent
    const char* title;
    const char* creator;
    const char* creationDate;
    const char* forWhom;
    uintptr_t callerData; // given to dscCreate, passed to the hooks
    int32_t status;       // comment number of the last line handled; 1 = stopped
    DscSection section;
    uint32_t postScriptEnd; // end of the PostScript part of a DOS EPS stream, else 0
    uint32_t pageCapacity;  // entries allocated in pages
    int32_t documentDepth;  // open "%%BeginDocument:" blocks
    int32_t skipBytes;      // bytes still to drop unread
    int32_t skipLines;      // lines still to pass over unread
    int32_t inPjlHeader;    // skipping PJL lines in front of the first line
    int32_t fontDepth;
    int32_t featureDepth;
    int32_t resourceDepth;
    int32_t procSetDepth;
    uint8_t buffer[kDscBufferSize]; // input window
    uint32_t bufferFill;            // bytes held in buffer
    uint32_t readPos;               // first byte not yet taken into a line
    uint32_t bufferBase;            // stream offset of buffer[0]
    int32_t endOfInput;             // the caller has signalled the end of the input
    const uint8_t* line;            // start of the current line, inside buffer
    uint32_t lineLength;            // bytes of the current line, its line end included
    int32_t lineEnded;              // the last line taken ended with a line end
    int32_t pendingCr;              // ... with a CR whose next byte is not seen yet
    int32_t lineNumber;             // number of the current line, from 1
    DscStringBlock* storeFirst;
    DscStringBlock* storeLast;
    // The first bytes of the last header or trailer keyword line, against
    // which "%%+" lines are matched; zero-filled behind the copied bytes.
    uint8_t keywordLine[kDscKeywordLineSize];
    DscAllocHook allocHook;
    DscFreeHook freeHook;
    uintptr_t memoryContext;
    DscMessageHook messageHook;
    DscDecisionHook decisionHook;
    // Set by the caller before the first feed: "%%EndComments" then ends the
    // header instead of the whole parse, so that the later sections are read.
    int32_t readPastEndComments;
    // The header fields given as "(atend)" (kDscDeferred* bits).
    int32_t deferred;
};

// Bits of DscDocument::deferred.
inline constexpr int32_t kDscDeferredPages = 1;
inline constexpr int32_t kDscDeferredBoundingBox = 2;
