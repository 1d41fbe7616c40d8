// SPDX-License-Identifier: AGPL-3.0-or-later
// Feeding the parser: the input window, stream recognition and the section
// dispatch of every line.
#include "dsc/dsc_handler.h"
#include "dsc/dsc_lines.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_sections.h"

#include <cstring>

namespace {

// The window is compacted only when it holds more than this.
constexpr uint32_t kCompactAbove = 4096;

void compactWindow(DscDocument* document) {
    const uint32_t unread = document->bufferFill - document->readPos;
    std::memmove(document->buffer, document->buffer + document->readPos, unread);
    document->bufferBase += document->readPos;
    document->bufferFill = unread;
    document->readPos = 0;
    document->line = nullptr; // the current line has moved
    document->lineLength = 0;
}

// Copies as many of the remaining bytes as fit behind the held ones.
void fillWindow(DscDocument* document, const uint8_t** bytes, uint32_t* remaining) {
    if (document->bufferFill > kCompactAbove) {
        compactWindow(document);
    }
    const uint32_t room = kDscBufferSize - document->bufferFill;
    const uint32_t take = *remaining < room ? *remaining : room;
    if (take > 0) {
        std::memcpy(document->buffer + document->bufferFill, *bytes, take);
    }
    document->bufferFill += take;
    *bytes += take;
    *remaining -= take;
}

int32_t dispatch(DscDocument* document) {
    switch (document->section) {
    case DscSectionComments:
        return handleHeaderLine(document);
    case DscSectionPrePreview:
    case DscSectionPreview:
        return handlePreviewLine(document);
    case DscSectionPreDefaults:
    case DscSectionDefaults:
        return handleDefaultsLine(document);
    case DscSectionPreProlog:
    case DscSectionProlog:
        return handlePrologLine(document);
    case DscSectionPreSetup:
    case DscSectionSetup:
        return handleSetupLine(document);
    case DscSectionPrePage:
    case DscSectionPage:
        return handlePageLine(document);
    case DscSectionPreTrailer:
    case DscSectionTrailer:
        return handleTrailerLine(document);
    case DscSectionType:
    case DscSectionEof:
        break;
    }
    return kDscNext;
}

// Lines whose effect is all in nextLine.
bool isCountingComment(const DscDocument* document) {
    return lineBegins(document, "%%BeginData:") || lineBegins(document, "%%BeginBinary:") ||
           lineBegins(document, "%%EndDocument") || lineBegins(document, "%%EndData") ||
           lineBegins(document, "%%EndBinary");
}

// When the parse reads past "%%EndComments", the line closes the header
// (which then takes the line in) and is passed over in any later section.
void endHeaderAtEndComments(DscDocument* document) {
    if (document->section == DscSectionComments) {
        document->endComments = lineEnd(document);
        document->section = DscSectionPrePreview;
    }
}

enum class LinesOutcome { RanOut, Give };

// Takes and handles lines while complete ones are held. On Give, *result is
// what dscFeed gives.
LinesOutcome handleLines(DscDocument* document, int32_t* result) {
    while (true) {
        // Plain page lines first, many at a time; then the next line the
        // usual way.
        (void)passPlainPageLines(document);
        if (nextLine(document) == 0) {
            break;
        }
        if (document->postScriptEnd != 0 && lineEnd(document) > document->postScriptEnd) {
            *result = 0; // nothing past the PostScript part of a DOS EPS stream
            return LinesOutcome::Give;
        }
        // After the end of input only a line that waited for the LF of its
        // CR is handled; text after the last line end never is.
        if (document->endOfInput && !isLineHeldForItsLf(document)) {
            *result = 0;
            return LinesOutcome::Give;
        }
        if (document->documentDepth != 0 || document->skipLines != 0) {
            continue;
        }
        // The keywords below all begin "%%"; most lines do not.
        const bool comment = lineBegins(document, "%%");
        if (comment && isCountingComment(document)) {
            continue;
        }
        if (comment && lineBegins(document, "%%EndComments")) {
            if (!document->readPastEndComments) {
                document->status = 1;
                *result = 1;
                return LinesOutcome::Give;
            }
            endHeaderAtEndComments(document);
            continue;
        }
        int32_t handled = dispatch(document);
        while (handled == kDscReexamine) {
            handled = dispatch(document);
        }
        if (handled == kDscStop) {
            document->status = 1;
            *result = 1;
            return LinesOutcome::Give;
        }
    }
    return LinesOutcome::RanOut;
}

} // namespace

bool isSectionStart(const uint8_t* bytes, size_t n) {
    if (!bytesBegin(bytes, n, "%%")) {
        return false;
    }
    const uint8_t* rest = bytes + 2;
    const size_t m = n - 2;
    return bytesBegin(rest, m, "BeginPreview") || bytesBegin(rest, m, "BeginDefaults") ||
           bytesBegin(rest, m, "BeginProlog") || bytesBegin(rest, m, "BeginSetup") ||
           bytesBegin(rest, m, "Page:") || bytesBegin(rest, m, "Trailer") ||
           bytesBegin(rest, m, "EOF");
}

int32_t dscFeed(DscDocument* document, const uint8_t* bytes, uint32_t n) {
    if (document == nullptr) {
        return -1;
    }
    if (document->status == 1) {
        return 1;
    }
    document->status = 0;
    if (document->endOfInput) {
        return 0;
    }
    if (n == 0) {
        document->endOfInput = 1;
    }
    uint32_t remaining = bytes != nullptr ? n : 0;
    while (true) {
        const uint32_t remainingBefore = remaining;
        const uint32_t readPosBefore = document->readPos;
        if (remaining > 0) {
            fillWindow(document, &bytes, &remaining);
        }
        if (document->section == DscSectionType) {
            const StreamIdentity kind = identifyStream(document);
            if (kind == StreamIdentity::NeedMore) {
                if (remaining > 0 &&
                    !(remaining == remainingBefore && document->readPos == readPosBefore)) {
                    continue;
                }
                return document->status;
            }
            if (kind == StreamIdentity::NoMemory) {
                return -1;
            }
            if (kind == StreamIdentity::NotDsc) {
                document->status = 1;
                return 1;
            }
            // PDF (0) or DSC (200): the scan goes on with that status.
            document->status = static_cast<int32_t>(kind);
        }
        int32_t result = 0;
        if (handleLines(document, &result) == LinesOutcome::Give) {
            return result;
        }
        if (remaining == 0 || document->status == 1) {
            return document->status;
        }
        // A pass that neither took bytes nor moved through the window would
        // repeat forever; the window rules rule it out, and this keeps it so.
        if (remaining == remainingBefore && document->readPos == readPosBefore) {
            return document->status;
        }
    }
}
