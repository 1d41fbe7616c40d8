// SPDX-License-Identifier: AGPL-3.0-or-later
// Small hand-written PDFs for the reading tests: a page tree of pages with
// chosen boxes, rotations and resources, optionally with this filter's own
// header (length stamped at byte 35) and optionally encrypted with the
// standard security handler's entries.
#pragma once

#include "pdfcrypt/security_handler.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct PageSpec {
    PageSpec(std::string mediaBoxA = "[0 0 612 792]", std::string cropBoxA = "",
             std::string rotateA = "", std::string resourcesA = "")
        : mediaBox(std::move(mediaBoxA)), cropBox(std::move(cropBoxA)), rotate(std::move(rotateA)),
          resources(std::move(resourcesA)) {}
    std::string mediaBox;  // "" leaves the page without one
    std::string cropBox;   // "" = none
    std::string rotate;    // "" = none
    std::string resources; // the /Resources value, "" = none
};

struct Encryption {
    int revision = 2; // 2: 40-bit, 3: 128-bit
    int32_t permissions = -4;
    std::string userPassword;
    std::string ownerPassword;
    int ownerEntryLength = 32; // to write a malformed /O
    int keyLength = 0;         // file key bytes; 0: 5 for revision 2, else 16
    bool writeLength = true;   // false leaves /Length out
};

// Extra objects placed after the pages (object numbers continue from
// there); resources refer to them by number, see firstExtraObject().
struct PdfLayout {
    std::vector<PageSpec> pages;
    std::vector<std::string> extraObjects;
    bool ownHeader = false;
    bool encrypted = false;
    Encryption encryption;
    std::string version = "1.4"; // the header's version (files of other origin)
    std::string trailerEntries;  // more trailer entries, e.g. an /ID of other writers
};

// The object number of the first extra object of a PdfLayout with pageCount pages.
int firstExtraObject(int pageCount);

// A one-pixel image XObject dictionary with its stream.
std::string imageObject(int bitsPerComponent, const std::string& colorSpace = "/DeviceGray");

// Resources naming one image (object number) under name with a ProcSet.
std::string imageResources(const std::string& name, int objectNumber, const std::string& procSet);

Bytes buildPdf(const PdfLayout& spec);

// The fixed first identifier element the fixtures encrypt with.
extern const Digest16 kFixtureId;

} // namespace fixture
