// SPDX-License-Identifier: AGPL-3.0-or-later
// Recognising the stream from its first bytes: PJL lines, Ctrl-D, a DOS EPS
// binary header, a PDF file, and the "%!PS-Adobe" first line.
#include "base/little_endian.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_lines.h"
#include "dsc/dsc_store.h"

#include <cstring>

namespace {

constexpr uint8_t kCtrlD = 4;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDosEpsSignature[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr uint32_t kDosEpsHeaderSize = 30;
// The PJL universal exit: the escape character and "%-12345X".
constexpr uint32_t kPjlExitSize = 9;
// "EPSF-" is looked for from this index of the first line on.
constexpr uint32_t kEpsfSearchStart = 14;

uint32_t held(const DscDocument* document) {
    return document->bufferFill - document->readPos;
}

const uint8_t* unread(const DscDocument* document) {
    return document->buffer + document->readPos;
}

// Passes over PJL lines. Gives true when the PostScript begins at readPos,
// false when more input is needed (at most one further line per call once
// the held bytes run out).
bool passPjlLines(DscDocument* document) {
    while (document->inPjlHeader) {
        if (held(document) < 2) {
            return false;
        }
        while (held(document) > 0 && !isLineEnd(*unread(document))) {
            ++document->readPos;
        }
        if (held(document) < 2) {
            return false;
        }
        while (isLineEnd(unread(document)[0]) && isLineEnd(unread(document)[1])) {
            ++document->readPos;
            if (held(document) < 2) {
                return false;
            }
        }
        const bool postScriptFollows = unread(document)[1] == '%';
        ++document->readPos; // the line end
        if (!postScriptFollows) {
            return false;
        }
        document->inPjlHeader = 0;
    }
    return true;
}

// Reads the 30-byte DOS EPS header at readPos. Offsets that cannot be right
// are not followed: a PostScript part said to begin inside the header skips
// nothing, and an end beyond the 32-bit range sets no end.
bool readDosEpsHeader(DscDocument* document) {
    const uint8_t* h = unread(document);
    auto* header = static_cast<DscDosEpsHeader*>(dscAllocate(document, sizeof(DscDosEpsHeader)));
    if (header == nullptr) {
        return false;
    }
    header->postScriptBegin = littleEndian32(h + 4);
    header->postScriptLength = littleEndian32(h + 8);
    header->metafileBegin = littleEndian32(h + 12);
    header->metafileLength = littleEndian32(h + 16);
    header->tiffBegin = littleEndian32(h + 20);
    header->tiffLength = littleEndian32(h + 24);
    header->checksum = static_cast<uint32_t>(h[28]) | static_cast<uint32_t>(h[29]) << 8;
    document->dosEpsHeader = header;
    const uint64_t end = uint64_t{header->postScriptBegin} + header->postScriptLength;
    document->postScriptEnd = end <= UINT32_MAX ? static_cast<uint32_t>(end) : 0;
    document->readPos += kDosEpsHeaderSize;
    if (header->postScriptBegin > kDosEpsHeaderSize) {
        const uint32_t skip = header->postScriptBegin - kDosEpsHeaderSize;
        document->skipBytes = skip > INT32_MAX ? INT32_MAX : static_cast<int32_t>(skip);
    }
    return true;
}

// Takes the first line and decides whether the stream is DSC.
StreamIdentity takeFirstLine(DscDocument* document) {
    const uint32_t length = nextLine(document);
    if (length == 0) {
        return StreamIdentity::NeedMore;
    }
    document->firstLine = storeText(document, document->line, length);
    if (!lineBegins(document, "%!PS-Adobe")) {
        document->section = DscSectionComments;
        return StreamIdentity::NotDsc;
    }
    document->isDsc = 1;
    document->beginComments = lineStart(document);
    if (document->firstLine == nullptr) {
        return StreamIdentity::NoMemory;
    }
    uint32_t i = kEpsfSearchStart;
    while (i < length && isBlank(document->line[i])) {
        ++i;
    }
    if (bytesBegin(document->line + i, i < length ? length - i : 0, "EPSF-")) {
        document->isEpsf = 1;
    }
    document->section = DscSectionComments;
    return StreamIdentity::Dsc;
}

} // namespace

StreamIdentity identifyStream(DscDocument* document) {
    if (held(document) == 0) {
        return StreamIdentity::NeedMore;
    }
    // Once the DOS EPS header has been read, the bytes up to the PostScript
    // part are skipped data, never a signature.
    if (document->dosEpsHeader != nullptr) {
        return takeFirstLine(document);
    }
    while (true) {
        if (!passPjlLines(document)) {
            return StreamIdentity::NeedMore;
        }
        if (held(document) == 0) {
            return StreamIdentity::NeedMore;
        }
        // One Ctrl-D only, also when it arrived in an earlier feed.
        if (!document->hasCtrlD && *unread(document) == kCtrlD) {
            ++document->readPos;
            document->hasCtrlD = 1;
        }
        if (held(document) > 0 && *unread(document) == kEscape) {
            if (held(document) < kPjlExitSize) {
                return StreamIdentity::NeedMore;
            }
            if (std::memcmp(unread(document) + 1, "%-12345X", kPjlExitSize - 1) == 0) {
                document->readPos += kPjlExitSize;
                document->inPjlHeader = 1;
                document->hasPjl = 1;
                if (held(document) == 0) {
                    return StreamIdentity::NeedMore;
                }
                continue;
            }
        }
        break;
    }
    if (held(document) > 0 && *unread(document) == kDosEpsSignature[0]) {
        if (held(document) < sizeof kDosEpsSignature) {
            return StreamIdentity::NeedMore;
        }
        if (std::memcmp(unread(document), kDosEpsSignature, sizeof kDosEpsSignature) == 0) {
            if (held(document) < kDosEpsHeaderSize) {
                return StreamIdentity::NeedMore;
            }
            if (!readDosEpsHeader(document)) {
                return StreamIdentity::NoMemory;
            }
            return takeFirstLine(document);
        }
    }
    if (held(document) < 2) {
        return StreamIdentity::NeedMore;
    }
    if (bytesBegin(unread(document), held(document), "%P")) {
        if (held(document) < 5) {
            return StreamIdentity::NeedMore;
        }
        if (bytesBegin(unread(document), held(document), "%PDF-")) {
            document->isPdf = 1;
            document->section = DscSectionComments;
            return StreamIdentity::Pdf;
        }
    }
    return takeFirstLine(document);
}
