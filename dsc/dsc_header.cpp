// SPDX-License-Identifier: AGPL-3.0-or-later
// The header comments: the lines between "%!PS-Adobe" and the end of the
// header.
#include "dsc/dsc_comments.h"
#include "dsc/dsc_handler.h"
#include "dsc/dsc_messages.h"
#include "dsc/dsc_sections.h"
#include "dsc/dsc_store.h"
#include "dsc/dsc_values.h"

#include <cstring>

namespace {

// What runHeaderAction does with a keyword's value. Keywords may share an action, and the four
// Paper actions share handlePaperList, which uses the action to choose the field. NothingStored
// marks keywords that are recognised, and so not reported as unknown, but whose value is ignored.
enum class HeaderAction {
    Pages,
    Creator,
    CreationDate,
    Title,
    For,
    LanguageLevel,
    BoundingBox,
    ReplacingBox,
    Orientation,
    PageOrder,
    DocumentMedia,
    PaperSizes,
    PaperForms,
    PaperColors,
    PaperWeights,
    DocumentData,
    NothingStored,
};

// The number goes into document->status while the line is handled, and dscFeed gives it back if
// the held lines run out there. It need not be unique: the three box keywords all use 209.
struct HeaderKeyword {
    std::string_view keyword;
    int32_t number;
    HeaderAction action;
};

// In matching order; the value position is the keyword's length.
constexpr HeaderKeyword kHeaderKeywords[] = {
    {"%%Pages:", 203, HeaderAction::Pages},
    {"%%Creator:", 204, HeaderAction::Creator},
    {"%%CreationDate:", 205, HeaderAction::CreationDate},
    {"%%Title:", 206, HeaderAction::Title},
    {"%%For:", 207, HeaderAction::For},
    {"%%LanguageLevel:", 208, HeaderAction::LanguageLevel},
    {"%%BoundingBox:", 209, HeaderAction::BoundingBox},
    {"%%HiResBoundingBox:", 209, HeaderAction::ReplacingBox},
    {"%%CropBox:", 209, HeaderAction::ReplacingBox},
    {"%%Orientation:", 210, HeaderAction::Orientation},
    {"%%PageOrder:", 211, HeaderAction::PageOrder},
    {"%%DocumentMedia:", 212, HeaderAction::DocumentMedia},
    {"%%DocumentPaperSizes:", 213, HeaderAction::PaperSizes},
    {"%%DocumentPaperForms:", 214, HeaderAction::PaperForms},
    {"%%DocumentPaperColors:", 215, HeaderAction::PaperColors},
    {"%%DocumentPaperWeights:", 216, HeaderAction::PaperWeights},
    {"%%DocumentData:", 217, HeaderAction::DocumentData},
    {"%%Requirements:", 218, HeaderAction::NothingStored},
    {"%%DocumentNeededFonts:", 219, HeaderAction::NothingStored},
    {"%%DocumentSuppliedFonts:", 220, HeaderAction::NothingStored},
};

// The first entry that the line begins with wins. Every keyword ends in a colon, so none is the
// beginning of another and "%%PageOrder:" cannot be taken for "%%Pages:". Gives nullptr for an
// unknown keyword.
const HeaderKeyword* matchHeaderKeyword(const uint8_t* keywordLine, size_t n) {
    for (const HeaderKeyword& entry : kHeaderKeywords) {
        if (bytesBegin(keywordLine, n, entry.keyword)) {
            return &entry;
        }
    }
    return nullptr;
}

// The header ends at a section keyword, a line that is not a comment, a
// plain "% " comment or any "%%Begin" line other than "%%BeginComments".
bool endsHeader(const DscDocument* document) {
    // Has to be tested first, since the "%%Begin" test below would otherwise end the header at
    // this line.
    if (lineBegins(document, "%%BeginComments")) {
        return false;
    }
    // A blank line begins with its CR or LF, not "%", and so ends the header too. A "%%+" line
    // passes all four tests and stays in it.
    return isSectionStart(document->line, document->lineLength) || lineByte(document, 0) != '%' ||
           isPlainComment(document) || lineBegins(document, "%%Begin");
}

// When the text cannot be stored, the field is left null and kDscFailed is given, which does not
// stop the scan.
int32_t storeTextField(DscDocument* document, const char** field, uint32_t valuePos) {
    const DscValueText value = valueText(document, valuePos);
    *field = storeText(document, value.bytes, value.length);
    return *field != nullptr ? kDscNext : kDscFailed;
}

// Only levels 1 to 3 are taken. A missing number or any other level is reported and leaves the
// earlier languageLevel as it was.
int32_t handleLanguageLevel(DscDocument* document, uint32_t valuePos) {
    const DscValueText value = valueText(document, valuePos);
    size_t consumed = 0;
    const int32_t level = readInteger(value.bytes, value.length, &consumed);
    if (consumed > 0 && level >= 1 && level <= 3) {
        document->languageLevel = level;
    } else {
        reportUnknown(document);
    }
    return kDscNext;
}

// The kind is matched by its beginning and with exact case, so the line end or further words after
// it do no harm. An unknown kind is reported and leaves dataKind unchanged.
int32_t handleDocumentData(DscDocument* document, uint32_t valuePos) {
    const DscValueText value = valueText(document, valuePos);
    const size_t start = skipBlanks(value.bytes, value.length);
    const uint8_t* at = value.bytes + start;
    const size_t n = value.length - start;
    if (bytesBegin(at, n, "Clean7Bit")) {
        document->dataKind = 1;
    } else if (bytesBegin(at, n, "Clean8Bit")) {
        document->dataKind = 2;
    } else if (bytesBegin(at, n, "Binary")) {
        document->dataKind = 3;
    } else {
        reportUnknown(document);
    }
    return kDscNext;
}

// "%%DocumentPaperSizes:" and its siblings: one value per media entry,
// from entry 0 on every line; entries are added as needed.
int32_t handlePaperList(DscDocument* document, HeaderAction action, uint32_t valuePos) {
    const DscValueText value = valueText(document, valuePos);
    size_t position = 0;
    // The value's place in the line picks the media entry. "%%DocumentPaperSizes: A4 Letter" on an
    // empty list adds entries 0 and 1; "%%DocumentPaperColors: white blue" then fills in the
    // colours of those same two entries.
    for (uint32_t i = 0;; ++i) {
        if (position >= value.length || isLineEnd(value.bytes[position])) {
            return kDscNext;
        }
        constexpr size_t kValueCapacity = 255;
        char text[kValueCapacity];
        size_t consumed = 0;
        float weight = 0;
        if (action == HeaderAction::PaperWeights) {
            weight = readReal(value.bytes + position, value.length - position, &consumed);
        } else {
            readText(text, sizeof text, value.bytes + position, value.length - position, &consumed);
        }
        // Ends the list at a value that cannot be read. Without this, position would stand still
        // and the loop would add media without end.
        if (consumed == 0) {
            return kDscNext;
        }
        if (i < document->mediaCount) {
            DscMedia* entry = document->media[i];
            const char** field = action == HeaderAction::PaperSizes    ? &entry->name
                                 : action == HeaderAction::PaperForms  ? &entry->type
                                 : action == HeaderAction::PaperColors ? &entry->colour
                                                                       : nullptr;
            // A null field stands for PaperWeights, the one list whose value is a number and not a
            // text.
            if (field == nullptr) {
                entry->weight = weight;
            } else if ((*field = storeCopy(document, text)) == nullptr) {
                return kDscFailed;
            }
        } else {
            // Fields that the switch does not set keep these starting values until another paper
            // line or the size lookup below replaces them.
            DscMedia medium{nullptr, 595.0f, 842.0f, 80.0f, nullptr, nullptr, nullptr};
            switch (action) {
            case HeaderAction::PaperSizes:
                medium.name = text;
                break;
            case HeaderAction::PaperForms:
                medium.type = text;
                break;
            case HeaderAction::PaperColors:
                medium.colour = text;
                break;
            default:
                medium.weight = weight;
                break;
            }
            if (addMedia(document, &medium) != 0) {
                return kDscFailed;
            }
        }
        // mediaCount is read again because addMedia may just have added entry i. A size name that
        // is not known leaves the entry's width and height as they are.
        if (action == HeaderAction::PaperSizes && i < document->mediaCount) {
            if (const DscMedia* row = knownMediaNamed(text)) {
                document->media[i]->width = row->width;
                document->media[i]->height = row->height;
            }
        }
        position += consumed;
    }
}

int32_t runHeaderAction(DscDocument* document, HeaderAction action, uint32_t valuePos) {
    switch (action) {
    case HeaderAction::Pages:
        return handlePages(document, valuePos);
    case HeaderAction::Creator:
        return storeTextField(document, &document->creator, valuePos);
    case HeaderAction::CreationDate:
        return storeTextField(document, &document->creationDate, valuePos);
    case HeaderAction::Title:
        return storeTextField(document, &document->title, valuePos);
    case HeaderAction::For:
        return storeTextField(document, &document->forWhom, valuePos);
    case HeaderAction::LanguageLevel:
        return handleLanguageLevel(document, valuePos);
    case HeaderAction::ReplacingBox:
        // The field is cleared as well as released, so it does not point at a released box while
        // handleBoundingBox runs. A plain "%%BoundingBox:" hands over the field as it stands.
        dscRelease(document, document->boundingBox);
        document->boundingBox = nullptr;
        return handleBoundingBox(document, &document->boundingBox, valuePos);
    case HeaderAction::BoundingBox:
        return handleBoundingBox(document, &document->boundingBox, valuePos);
    case HeaderAction::Orientation:
        return handleOrientation(document, &document->orientation, valuePos);
    case HeaderAction::PageOrder:
        return handlePageOrder(document, valuePos);
    case HeaderAction::DocumentMedia:
        return handleDocumentMedia(document, valuePos);
    case HeaderAction::PaperSizes:
    case HeaderAction::PaperForms:
    case HeaderAction::PaperColors:
    case HeaderAction::PaperWeights:
        return handlePaperList(document, action, valuePos);
    case HeaderAction::DocumentData:
        return handleDocumentData(document, valuePos);
    case HeaderAction::NothingStored:
        break;
    }
    return kDscNext;
}

} // namespace

// Gives true for a "%%+" line and leaves keywordLine alone, so the caller matches the keyword of
// the line being continued. Any other line, known or not, replaces it; a "%%+" after an unknown
// keyword is therefore unknown as well.
bool takeKeywordLine(DscDocument* document) {
    if (lineBegins(document, "%%+")) {
        return true;
    }
    const uint32_t n =
        document->lineLength < kDscKeywordLineSize ? document->lineLength : kDscKeywordLineSize;
    std::memcpy(document->keywordLine, document->line, n);
    // Matching looks at the whole of keywordLine, so no bytes of an earlier, longer line may
    // remain behind the new one.
    std::memset(document->keywordLine + n, 0, kDscKeywordLineSize - n);
    return false;
}

// The end test comes before takeKeywordLine, so the line that ends the header never gets into
// keywordLine here.
int32_t handleHeaderLine(DscDocument* document) {
    document->status = 0;
    if (endsHeader(document)) {
        // The ending line is not part of the header: a "%%BeginProlog" that starts at offset 250
        // sets endComments to 250. Reexamine then makes dscFeed dispatch the same line under the
        // new section.
        document->endComments = lineStart(document);
        document->section = DscSectionPrePreview;
        return kDscReexamine;
    }
    const bool continuation = takeKeywordLine(document);
    const HeaderKeyword* entry = matchHeaderKeyword(document->keywordLine, kDscKeywordLineSize);
    int32_t result = kDscNext;
    // An unknown comment gets status 100 and a report but stays in the header, since result is
    // still kDscNext.
    if (entry == nullptr) {
        if (!isPlainComment(document)) {
            document->status = 100;
            reportUnknown(document);
        }
    } else {
        document->status = entry->number;
        // The keyword comes from keywordLine but the value from the current line. After
        // "%%DocumentMedia:" the value starts at 16, which would be wrong on its "%%+" line, hence
        // the separate position.
        const uint32_t valuePos =
            continuation ? kContinuationValues : static_cast<uint32_t>(entry->keyword.size());
        result = runHeaderAction(document, entry->action, valuePos);
    }
    // A stop or a failed store leaves endComments at the end of the last line taken in; the next
    // line that succeeds moves it past both.
    if (result == kDscNext) {
        document->endComments = lineEnd(document);
    }
    return result;
}
