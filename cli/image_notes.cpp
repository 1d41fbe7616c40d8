// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/image_notes.h"

#include "cli/messages.h"
#include <pdffilter/kernel.h>

namespace cli {

namespace {

// Turns the note bits of an image read into warnings. report looks up each table bit in the mask,
// ignoring bits without a text, and passes it to reportOnce, which remembers file and key.
struct NoteText {
    int32_t bit;
    const char* text;
};

constexpr NoteText kNoteTexts[] = {
    {kImageNoteReducedTo8Bits,
     "16-bit samples are reduced to 8 bits (a PDF image here holds at most 8)"},
    {kImageNoteTransparencyComposed,
     "the transparency is gone: transparent parts are composed on white"},
    {kImageNoteCmykConverted, "the CMYK colours are converted to RGB"},
    {kImageNoteTurnedUpright, "turned upright as its orientation tag asks"},
};

} // namespace

void ImageNotes::report(const std::string& file, int32_t notes) {
    for (const NoteText& note : kNoteTexts) {
        if ((notes & note.bit) != 0) {
            reportOnce(file, note.bit, note.text);
        }
    }
}

void ImageNotes::reportOnce(const std::string& file, int32_t key, const std::string& text) {
    // insert gives true in second only for a new pair, so one call both tests and records it.
    if (said_.insert({file, key}).second) {
        reportWarning(file.c_str(), text);
    }
}

} // namespace cli
