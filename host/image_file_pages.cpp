// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/image_file_pages.h"

#include "host/image_files.h"
#include <pdffilter/kernel.h>

namespace host {

// Reads one page of an image file along with facts about its source. The notes are collected
// locally first, because the turned flag needs them even when the caller passes null.
Bitmap readPageImage(const std::string& path, int32_t page, ImageSource& source, int32_t* notes) {
    source.jpeg = isJpegFile(path);
    int32_t readingNotes = 0;
    Bitmap image = readImage(path, page, &readingNotes);
    source.turned = (readingNotes & kImageNoteTurnedUpright) != 0;
    if (notes != nullptr) {
        *notes = readingNotes;
    }
    return image;
}

void saveProducedPage(const std::string& target, size_t index, const SaveSettings& settings,
                      const PageProducer& producer) {
    PageImage page;
    producer(index, false, page);
    if (!page.jpegPath.empty()) {
        if (saveJpegFile(target, page.jpegPath, page.jpegFacts, settings, index)) {
            return;
        }
        // Clears the first answer, so no JPEG path or facts remain when the producer fills page
        // again.
        page = PageImage{};
        producer(index, true, page);
    }
    // A borrowed bitmap takes precedence over the page's own.
    Bitmap& picture = page.borrowed != nullptr ? *page.borrowed : page.bitmap;
    savePage(target, picture, page.source, settings, index);
}

} // namespace host
