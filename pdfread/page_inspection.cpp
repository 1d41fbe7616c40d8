// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfread/page_inspection.h"

#include "base/result.h"
#include "pdfread/open_document.h"

#include <Catalog.h>
#include <Dict.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// The document a hold keeps on this thread (null without a hold or before
// the first document), and how many holds are open.
struct HeldDocument {
    std::string fileName;
    std::string password;
    std::unique_ptr<PdfDocument> document;
};
thread_local int32_t tHoldDepth = 0;
thread_local std::unique_ptr<HeldDocument> tHeld;

// The held document for (fileName, password), or null.
PdfDocument* heldDocument(const char* fileName, const char* password) {
    if (tHeld == nullptr || tHeld->fileName != fileName ||
        tHeld->password != (password != nullptr ? password : "")) {
        return nullptr;
    }
    return tHeld->document.get();
}

// Keeps an opened document under the current hold, in place of the one
// held before.
void holdDocument(const char* fileName, const char* password,
                  std::unique_ptr<PdfDocument> document) {
    tHeld.reset();
    tHeld = std::make_unique<HeldDocument>(
        HeldDocument{fileName, password != nullptr ? password : "", std::move(document)});
}

// The pixels of a length in points: extended precision from the resolution
// as a 32-bit float, stored as a 32-bit float.
float pixelsOf(double points, int32_t resolution) {
    const long double dpi = static_cast<float>(resolution);
    return static_cast<float>(static_cast<long double>(points) * dpi / 72.0L);
}

int32_t normalisedRotation(int rotate) {
    const int r = rotate % 360;
    return r < 0 ? r + 360 : r;
}

// The bit depth of the image named Im1 in the page's resources, as the
// writer of this filter stores it; every object on the way is type-tested
// before it is read (any PDF can look like one of ours).
void findImageDepth(Page* page, PdfPageFacts* facts) {
    Dict* resources = page->getResourceDict();
    if (resources == nullptr) {
        return;
    }
    const Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict()) {
        return;
    }
    const Object image = xobjects.getDict()->lookup("Im1");
    if (!image.isStream() || image.getStream() == nullptr) {
        return;
    }
    Dict* imageDict = image.getStream()->getDict();
    if (imageDict == nullptr) {
        return;
    }
    const Object bits = imageDict->lookup("BitsPerComponent");
    if (!bits.isInt()) {
        return;
    }
    facts->imageDepth = bits.getInt();
    if (facts->imageDepth != 8) {
        return;
    }
    // A colour image is told from a gray or indexed one by its ProcSet.
    const Object procSet = resources->lookup("ProcSet");
    if (!procSet.isArray() || procSet.arrayGetLength() < 2) {
        return;
    }
    const Object second = procSet.arrayGet(1);
    if (second.isName() && std::strcmp(second.getName(), "ImageC") == 0) {
        facts->imageDepth = 24;
    }
}

// The page's /UserUnit: the size of its unit in points, which the
// interpreter applies to the page's boxes. 1 when absent or not a positive
// number.
double userUnitOf(PDFDoc* document, Page* page) {
    const Object pageObject = document->getXRef()->fetch(page->getRef());
    if (!pageObject.isDict()) {
        return 1.0;
    }
    const Object unit = pageObject.getDict()->lookup("UserUnit");
    if (!unit.isNum() || !(unit.getNum() > 0)) {
        return 1.0;
    }
    return unit.getNum();
}

} // namespace

Result inspectPdfPage(const char* fileName, PdfPageFacts* facts, int32_t xResolution,
                      int32_t yResolution, int32_t pageNumber, const char* password,
                      bool useCropBox) {
    if (facts == nullptr || fileName == nullptr) {
        return kResultInvalidRequest;
    }
    facts->cropOffsetY = 0;
    facts->cropOffsetX = 0;
    const bool passwordGiven = password != nullptr && *password != '\0';
    std::unique_ptr<PdfDocument> opened;
    PdfDocument* document = tHoldDepth > 0 ? heldDocument(fileName, password) : nullptr;
    if (document == nullptr) {
        opened =
            openPdfDocument(fileName, nullptr, passwordGiven ? password : nullptr, kAccessRead, 0);
        if (!opened) {
            return kResultNoMemory;
        }
        if (!opened->ok()) {
            facts->encrypted = opened->encrypted();
            return passwordGiven && opened->encrypted() ? kResultWrongPassword : kResultDamaged;
        }
        document = opened.get();
        if (tHoldDepth > 0) {
            holdDocument(fileName, password, std::move(opened));
        }
    }
    try {
        Catalog* catalog = document->catalog();
        // A page tree that gives no page is a damaged document, not a
        // wrong request: every page number would miss.
        const int count = catalog->getNumPages();
        if (count < 1) {
            return kResultDamaged;
        }
        facts->pageCount = count;
        int index = pageNumber < 1 ? 1 : pageNumber;
        if (index > count) {
            index = count;
        }
        Page* page = catalog->getPage(index);
        if (page == nullptr) {
            return kResultDamaged;
        }
        if (facts->imageDepth == kAskImageDepth) {
            findImageDepth(page, facts);
        }
        const double unit = userUnitOf(document->document(), page);
        const PDFRectangle* media = page->getMediaBox();
        facts->pageWidth = pixelsOf((media->x2 - media->x1) * unit, xResolution);
        facts->pageHeight = pixelsOf((media->y2 - media->y1) * unit, yResolution);
        // Without a CropBox of its own the library reports the MediaBox as
        // the crop box; such a page counts as having none (all zero).
        PDFRectangle crop;
        if (page->isCropped()) {
            crop = *page->getCropBox();
        }
        if (useCropBox) {
            if (crop.x2 - crop.x1 != 0) {
                facts->pageWidth = pixelsOf((crop.x2 - crop.x1) * unit, xResolution);
            }
            if (crop.y2 - crop.y1 != 0) {
                facts->pageHeight = pixelsOf((crop.y2 - crop.y1) * unit, yResolution);
            }
        }
        facts->cropOffsetX = pixelsOf(crop.x1 * unit, xResolution);
        facts->cropOffsetY = pixelsOf(crop.y1 * unit, yResolution);
        facts->rotation = normalisedRotation(page->getRotate());
        return kResultOk;
    } catch (...) {
        return kResultNoMemory;
    }
}

void beginPdfDocumentHold() {
    ++tHoldDepth;
}

void endPdfDocumentHold() {
    if (tHoldDepth > 0 && --tHoldDepth == 0) {
        tHeld.reset();
    }
}
