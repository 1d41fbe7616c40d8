// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_store.h"
#include "dsc/dsc_values.h"

#include <cmath>
#include <cstdint>

namespace {

// Values of "(atend)" come later, in the trailer.
enum class Atend { No, Bare, Deferred };

// The two forms differ in their first character, so the order of the tests does not matter. Blanks
// before the word are skipped.
Atend atendValue(const DscValueText& value) {
    const size_t start = skipBlanks(value.bytes, value.length);
    const uint8_t* at = value.bytes + start;
    const size_t n = value.length - start;
    if (bytesBegin(at, n, "atend")) {
        return Atend::Bare;
    }
    if (bytesBegin(at, n, "(atend)")) {
        return Atend::Deferred;
    }
    return Atend::No;
}

// "atend" without parentheses is ignored unless the answer stops the parse.
int32_t askAboutBareAtend(DscDocument* document) {
    return askAboutLine(document, kDscQuestionAtend) == kDscAnswerStop ? kDscStop : kDscNext;
}

// Not a handler result: the value is to be read now (it is no "atend" in
// either form, or no repeat that stays).
constexpr int32_t kDscReadValue = INT32_MIN;

// A value of "(atend)" is read later; a bare "atend" is asked about. Gives
// the handler's result for those, kDscReadValue for a value to read now. A
// header value deferred to the trailer is noted by its deferredBit (0 for
// a field whose deferral nobody asks about), so that a reader of the header
// alone knows to look for the trailer.
int32_t handleAtend(DscDocument* document, const DscValueText& value, int32_t deferredBit = 0) {
    switch (atendValue(value)) {
    case Atend::Bare:
        return askAboutBareAtend(document);
    case Atend::Deferred:
        if (document->section == DscSectionComments) {
            document->deferred |= deferredBit;
        }
        return kDscNext;
    case Atend::No:
        break;
    }
    return kDscReadValue;
}

// Keep makes a handler drop the new value, Replace lets it go on and read it, and Stop makes it
// return kDscStop.
enum class Repeat { Keep, Replace, Stop };

// A value given again: in the header (and within a page) the first one
// stays, in the trailer the later one replaces it.
Repeat askAboutRepeat(DscDocument* document, bool pageRepeatCounts) {
    const int32_t section = document->section;
    // Callers set pageRepeatCounts when a second value within one page should be asked about as in
    // the header; only the bounding box handler does.
    if (section == DscSectionComments || (pageRepeatCounts && section == DscSectionPage)) {
        const int32_t answer = askAboutLine(document, kDscQuestionRepeat);
        if (answer == kDscAnswerStop) {
            return Repeat::Stop;
        }
        // Ignore and the default answer keep the first value. Stop was dealt with above, so any
        // other answer replaces it.
        return answer == kDscAnswerIgnore || answer == kDscAnswerDefault ? Repeat::Keep
                                                                         : Repeat::Replace;
    }
    // Here the answer can only stop the parse; it cannot keep the earlier value.
    if (section == DscSectionTrailer) {
        return askAboutLine(document, kDscQuestionTrailerRepeat) == kDscAnswerStop
                   ? Repeat::Stop
                   : Repeat::Replace;
    }
    // Everywhere else the later value wins without a question, for instance a repeat in the page
    // section when pageRepeatCounts is false.
    return Repeat::Replace;
}

// A value that may have been given before: when it was (given), what the
// handler gives for an earlier value that stays or a parse that stops, else
// kDscReadValue.
int32_t handleRepeat(DscDocument* document, bool given, bool pageRepeatCounts) {
    if (!given) {
        return kDscReadValue;
    }
    switch (askAboutRepeat(document, pageRepeatCounts)) {
    case Repeat::Stop:
        return kDscStop;
    case Repeat::Keep:
        return kDscNext;
    case Repeat::Replace:
        break;
    }
    return kDscReadValue;
}

// The value words of orientation and page order, with what they give.
struct ValueWord {
    std::string_view word;
    int32_t value;
};

int32_t handleValueWord(DscDocument* document, int32_t* target, uint32_t valuePos,
                        std::initializer_list<ValueWord> words) {
    const DscValueText value = valueText(document, valuePos);
    if (const int32_t deferred = handleAtend(document, value); deferred != kDscReadValue) {
        return deferred;
    }
    const size_t start = skipBlanks(value.bytes, value.length);
    for (const ValueWord& word : words) {
        if (bytesBegin(value.bytes + start, value.length - start, word.word)) {
            *target = word.value;
            return kDscNext;
        }
    }
    reportUnknown(document);
    return kDscNext;
}

} // namespace

DscValueText valueText(const DscDocument* document, uint32_t valuePos) {
    // Without this test the unsigned subtraction below would wrap: a line of 8 bytes and a
    // valuePos of 10 would give a length of 4294967294. The result points into the document's
    // line, so it is good only while that line is current.
    if (valuePos >= document->lineLength) {
        return DscValueText{document->line + document->lineLength, 0};
    }
    return DscValueText{document->line + valuePos, document->lineLength - valuePos};
}

int32_t handlePages(DscDocument* document, uint32_t valuePos) {
    if (const int32_t repeat = handleRepeat(document, document->pagesDeclared != 0, false);
        repeat != kDscReadValue) {
        return repeat;
    }
    const DscValueText value = valueText(document, valuePos);
    if (const int32_t deferred = handleAtend(document, value, kDscDeferredPages);
        deferred != kDscReadValue) {
        return deferred;
    }
    size_t consumed = 0;
    const int32_t declared = readInteger(value.bytes, value.length, &consumed);
    if (consumed == 0) {
        return askAboutLine(document, kDscQuestionNoNumber) == kDscAnswerStop ? kDscStop : kDscNext;
    }
    document->pagesDeclared = declared;
    size_t orderConsumed = 0;
    const int32_t order =
        readInteger(value.bytes + consumed, value.length - consumed, &orderConsumed);
    if (orderConsumed > 0 && document->pageOrder == 0) {
        if (order == -1) {
            document->pageOrder = 2; // Descend
        } else if (order == 0) {
            document->pageOrder = 3; // Special
        } else if (order == 1) {
            document->pageOrder = 1; // Ascend
        }
    }
    return kDscNext;
}

int32_t handleBoundingBox(DscDocument* document, DscBoundingBox** target, uint32_t valuePos) {
    if (const int32_t repeat = handleRepeat(document, *target != nullptr, true);
        repeat != kDscReadValue) {
        return repeat;
    }
    dscRelease(document, *target);
    *target = nullptr;
    const DscValueText value = valueText(document, valuePos);
    const int32_t deferredBit = target == &document->boundingBox ? kDscDeferredBoundingBox : 0;
    if (const int32_t deferred = handleAtend(document, value, deferredBit);
        deferred != kDscReadValue) {
        return deferred;
    }
    int32_t coordinates[4] = {};
    float exact[4] = {};
    size_t position = skipBlanks(value.bytes, value.length);
    bool complete = true;
    for (size_t i = 0; i < 4; ++i) {
        int32_t& coordinate = coordinates[i];
        size_t consumed = 0;
        const float number = readReal(value.bytes + position, value.length - position, &consumed);
        exact[i] = number;
        position += consumed;
        // A coordinate beyond the 32-bit range makes the box one that does
        // not read.
        if (consumed == 0 || !roundCoordinate(number, &coordinate)) {
            complete = false;
            break;
        }
    }
    if (!complete) {
        return askAboutLine(document, kDscQuestionBoundingBox) == kDscAnswerStop ? kDscStop
                                                                                 : kDscNext;
    }
    auto* box = static_cast<DscBoundingBox*>(dscAllocate(document, sizeof(DscBoundingBox)));
    if (box == nullptr) {
        return kDscFailed;
    }
    *box = DscBoundingBox{coordinates[0],
                          coordinates[1],
                          coordinates[2],
                          coordinates[3],
                          std::fabs(exact[2] - exact[0]),
                          std::fabs(exact[3] - exact[1])};
    *target = box;
    return kDscNext;
}

int32_t handleOrientation(DscDocument* document, int32_t* target, uint32_t valuePos) {
    if (const int32_t repeat = handleRepeat(document, document->orientation != 0, false);
        repeat != kDscReadValue) {
        return repeat;
    }
    return handleValueWord(document, target, valuePos, {{"Portrait", 1}, {"Landscape", 2}});
}

int32_t handlePageOrder(DscDocument* document, uint32_t valuePos) {
    if (const int32_t repeat = handleRepeat(document, document->pageOrder != 0, false);
        repeat != kDscReadValue) {
        return repeat;
    }
    return handleValueWord(document, &document->pageOrder, valuePos,
                           {{"Ascend", 1}, {"Descend", 2}, {"Special", 3}});
}

int32_t handleDocumentMedia(DscDocument* document, uint32_t valuePos) {
    const DscValueText value = valueText(document, valuePos);
    bool onlySpace = true;
    // Stops at the first byte that is neither blank nor line end. A value of blanks alone is
    // passed over without a report.
    for (uint32_t i = 0; i < value.length && onlySpace; ++i) {
        onlySpace = isBlank(value.bytes[i]) || isLineEnd(value.bytes[i]);
    }
    if (onlySpace) {
        return kDscNext;
    }
    constexpr size_t kNameCapacity = 256;
    char name[kNameCapacity];
    char colour[kNameCapacity];
    char type[kNameCapacity];
    size_t position = 0;
    bool complete = true;
    // Once a field consumes nothing, complete stays false. The remaining reads still run, and the
    // outcome is checked once after all six fields, so a partly read medium is never added.
    const auto advance = [&](size_t consumed) {
        complete = complete && consumed > 0;
        position += consumed;
    };
    const auto rest = [&]() { return value.length - position; };
    size_t consumed = 0;
    readText(name, sizeof name, value.bytes + position, rest(), &consumed);
    advance(consumed);
    // The entry takes the addresses of colour and type before they are filled, which works because
    // addMedia reads them only at the end. The arrays live for this call alone; addMedia stores
    // copies of the texts.
    DscMedia medium{name, 0, 0, 0, colour, type, nullptr};
    medium.width = readReal(value.bytes + position, rest(), &consumed);
    advance(consumed);
    medium.height = readReal(value.bytes + position, rest(), &consumed);
    advance(consumed);
    medium.weight = readReal(value.bytes + position, rest(), &consumed);
    advance(consumed);
    readText(colour, sizeof colour, value.bytes + position, rest(), &consumed);
    advance(consumed);
    readText(type, sizeof type, value.bytes + position, rest(), &consumed);
    advance(consumed);
    if (!complete) {
        reportUnknown(document);
        return kDscNext;
    }
    // addMedia also gives -1 when a text could not be copied, so kDscFailed does not mean that no
    // entry was added.
    return addMedia(document, &medium) == 0 ? kDscNext : kDscFailed;
}
