// SPDX-License-Identifier: AGPL-3.0-or-later
#include "dsc_test_support.h"

#include <random>
#include <sstream>

namespace dsctest {

namespace {

// Runs the parser over a stream cut into chosen pieces and turns the resulting document into text,
// so that parses can be compared as strings. A Listener puts its own address into the document's
// callerData, and the two hooks turn it back into the object to record into. It must therefore
// stay at the same address for as long as the document can call a hook.
void onMessage(uintptr_t callerData, const char* text) {
    reinterpret_cast<Listener*>(callerData)->messages.emplace_back(text);
}

int32_t onQuestion(uintptr_t callerData, DscDocument*, int32_t question, const char* text,
                   uint32_t length) {
    auto* listener = reinterpret_cast<Listener*>(callerData);
    listener->questions.push_back(question);
    // The text comes with a length, so no terminating zero is relied on. A null text is recorded
    // as an empty string, which keeps questions and questionTexts in step index by index.
    listener->questionTexts.emplace_back(text != nullptr ? std::string(text, length)
                                                         : std::string());
    // Looking up with find leaves the answers map unchanged when a question has no entry.
    const auto it = listener->answers.find(question);
    return it != listener->answers.end() ? it->second : 1;
}

void box(std::ostringstream& out, const char* name, const DscBoundingBox* b) {
    out << name << '=';
    if (b == nullptr) {
        out << "none ";
    } else {
        out << b->llx << ',' << b->lly << ',' << b->urx << ',' << b->ury << ' ';
    }
}

void matrix(std::ostringstream& out, const char* name, const DscMatrix* m) {
    out << name << '=';
    if (m == nullptr) {
        out << "none ";
    } else {
        out << m->a << ',' << m->b << ',' << m->c << ',' << m->d << ' ';
    }
}

// The quotes keep three cases apart: a null value gives none, an empty string gives "" and the
// word itself gives "none".
void text(std::ostringstream& out, const char* name, const char* value) {
    out << name << '='
        << (value != nullptr ? "\"" + std::string(value) + "\"" : std::string("none")) << ' ';
}

// Prints the medium's content and not its address, since addresses differ between two parses of
// the same stream.
void media(std::ostringstream& out, const DscMedia* m) {
    if (m == nullptr) {
        out << "none ";
        return;
    }
    out << '{';
    text(out, "name", m->name);
    out << m->width << 'x' << m->height << '/' << m->weight << ' ';
    text(out, "colour", m->colour);
    text(out, "type", m->type);
    out << "} ";
}

} // namespace

void Listener::attach(DscDocument* document) {
    // Replaces whatever callerData was given to dscCreate.
    document->callerData = reinterpret_cast<uintptr_t>(this);
    document->messageHook = onMessage;
    document->decisionHook = onQuestion;
}

int Listener::count(int32_t question) const {
    int n = 0;
    for (int32_t q : questions) {
        n += q == question ? 1 : 0;
    }
    return n;
}

PieceSizes wholePieces() {
    // parse cuts this down to the bytes that remain, so the whole stream goes in with one feed.
    return [] { return SIZE_MAX; };
}

// The size must be at least 1, because a piece of 0 bytes would not move parse forward.
PieceSizes fixedPieces(size_t size) {
    return [size] { return size; };
}

PieceSizes randomPieces(uint32_t seed, size_t largest) {
    // The engine is shared because a std::function may be copied: all copies then draw from one
    // sequence, and the same seed gives the same pieces again. largest must be at least 1 for the
    // distribution's range to be valid.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine, largest] { return std::uniform_int_distribution<size_t>(1, largest)(*engine); };
}

Document parse(std::string_view stream, const PieceSizes& pieces, bool finish, Listener* listener) {
    Document document(dscCreate(0));
    // Attaching and feeding both need a record, so a failed creation goes back to the caller as an
    // empty pointer.
    if (!document) {
        return document;
    }
    if (listener != nullptr) {
        listener->attach(document.get());
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    size_t position = 0;
    while (position < stream.size()) {
        size_t n = pieces();
        // Compares with the remainder instead of adding to position, which would overflow for
        // SIZE_MAX. For 10 bytes in pieces of 4 the feeds are 4, 4 and 2.
        if (n > stream.size() - position) {
            n = stream.size() - position;
        }
        const int32_t result = dscFeed(document.get(), bytes + position, static_cast<uint32_t>(n));
        position += n;
        if (result < 0 || result == 1) {
            break;
        }
    }
    // Also reached after an early stop, so a document whose feed gave 1 or an error is finished
    // too.
    if (finish) {
        (void)dscFinish(document.get());
    }
    return document;
}

// The order and spelling are fixed, so equal field values give equal text. Pages and media each
// get a line of their own, which makes a difference easy to find in a failed comparison.
std::string describe(const DscDocument& d) {
    std::ostringstream out;
    out << "dsc=" << d.isDsc << " ctrlD=" << d.hasCtrlD << " pjl=" << d.hasPjl
        << " epsf=" << d.isEpsf << " pdf=" << d.isPdf << ' ';
    text(out, "firstLine", d.firstLine);
    out << "level=" << d.languageLevel << " data=" << d.dataKind << "\ncomments=" << d.beginComments
        << '-' << d.endComments << " preview=" << d.beginPreview << '-' << d.endPreview
        << " defaults=" << d.beginDefaults << '-' << d.endDefaults << " prolog=" << d.beginProlog
        << '-' << d.endProlog << " setup=" << d.beginSetup << '-' << d.endSetup
        << " trailer=" << d.beginTrailer << '-' << d.endTrailer << '\n';
    out << "declared=" << d.pagesDeclared << " order=" << d.pageOrder
        << " orientation=" << d.orientation << " status=" << d.status << " section=" << d.section
        << " psEnd=" << d.postScriptEnd << " line=" << d.lineNumber << ' ';
    matrix(out, "viewing", d.viewingOrientation);
    box(out, "box", d.boundingBox);
    box(out, "pageDefaultBox", d.defaultPageBoundingBox);
    text(out, "title", d.title);
    text(out, "creator", d.creator);
    text(out, "date", d.creationDate);
    text(out, "for", d.forWhom);
    // Only the presence of the header is shown, not its contents.
    out << "dosEps=" << (d.dosEpsHeader != nullptr ? "yes" : "no") << '\n';
    for (uint32_t i = 0; i < d.pageCount; ++i) {
        const DscPage& p = d.pages[i];
        out << "page " << p.ordinal << ' ';
        text(out, "label", p.label);
        out << p.begin << '-' << p.end << " orientation=" << p.orientation << " media=";
        media(out, p.media);
        box(out, "box", p.boundingBox);
        matrix(out, "viewing", p.viewingOrientation);
        out << '\n';
    }
    for (uint32_t i = 0; i < d.mediaCount; ++i) {
        out << "medium ";
        media(out, d.media[i]);
        out << '\n';
    }
    out << "default=";
    media(out, d.defaultMedia);
    return out.str();
}

} // namespace dsctest
