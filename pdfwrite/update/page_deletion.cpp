// SPDX-License-Identifier: AGPL-3.0-or-later
// Page deletion: one incremental-update section with a new information
// dictionary, a page tree without the page, and a cross-reference section
// that frees the page object.
#include "pdfwrite/update/page_deletion.h"

#include "base/result.h"
#include "pdfwrite/update/own_file_readers.h"
#include "pdfwrite/update/section_commit.h"
#include "pdfwrite/update/section_text.h"
#include "pdfwrite/update/trailer_entries.h"
#include <pdffilter/kernel_services.h>

namespace {

// Everything the section is made from, read before anything is written.
struct DeletionInputs {
    int32_t pageCount = 0;
    PageObjectList pageObjects;
    int32_t previousXref = 0;
    int32_t sizeField = 0;
    int32_t length = 0;
    TrailerSecurity security;
    // As found: what a failed deletion restores.
    HeaderFields fields;
};

Result readInputs(int32_t file, DeletionInputs& in) {
    if (auto r = checkOwnHeader(file); !r.ok()) return r;
    if (auto r = checkLengthStamp(file); !r.ok()) return r;
    if (auto r = readPageList(file, &in.pageCount, in.pageObjects); !r.ok()) return r;
    if (in.pageCount == 1) {
        return kResultInvalidRequest; // the only page of a file stays
    }
    int32_t lastGroup = 0;
    if (auto r = readPreviousXref(file, &in.previousXref); !r.ok()) return r;
    if (auto r = readHeaderField(file, kHeaderLastGroupField, &lastGroup); !r.ok()) return r;
    if (auto r = readHeaderField(file, kHeaderSizeField, &in.sizeField); !r.ok()) return r;
    if (auto r = readTrailerSecurity(file, &in.security); !r.ok()) return r;
    if (auto r = readHeaderFields(file, &in.fields); !r.ok()) return r;
    in.length = kernelFileSeek(file, 0, kKernelSeekEnd);
    return in.length < 0 ? kResultReadFailed : kResultOk;
}

} // namespace

Result deletePage(int32_t file, const DeleteRequest* request, int32_t pageNumber) {
    const char* name = request != nullptr ? request->fileName : nullptr;
    DeletionInputs in;
    if (auto r = readInputs(file, in); !r.ok()) return r;
    const int32_t k = pageNumber >= 1 && pageNumber <= in.pageCount ? pageNumber : in.pageCount;
    const int32_t deletedObject = in.pageObjects.objectAt(k - 1);

    SectionText section(in.length);
    section.reserve(16 * static_cast<size_t>(in.pageCount) +
                    512); // the kids, 16 bytes at most each
    const int64_t infoOffset = section.position();
    section.text(kSectionInfoObject);
    const int64_t pagesOffset = section.position();
    section.text(kSectionPageTree).number(in.pageCount - 1).text("\r").text(kPageTreeKids);
    for (int32_t i = 0; i < in.pageCount; ++i) {
        if (i != k - 1) {
            section.reference(in.pageObjects.objectAt(i));
        }
    }
    section.text("]\r>>\rendobj\r");
    const int64_t xrefOffset = section.position();
    section.text("xref\r0 2\r0000000000 65535 f\r\n").inUseEntry(infoOffset);
    section.number(kPagesObject).text(" 1 \r").inUseEntry(pagesOffset);
    section.number(deletedObject).text(" 1 \r0000000000 00001 f\r\n");
    section.text("trailer\r<<\r/Size ")
        .number(in.sizeField)
        .text("\r/Info ")
        .number(kInfoObject)
        .text(" 0 R \r/Root ")
        .number(kCatalogObject)
        .text(" 0 R \r");
    if (in.security.encrypted) {
        // An encrypted file stays readable only if every trailer repeats
        // the encryption entries.
        section.text(in.security.encryptEntry).text("\r");
        if (!in.security.idEntry.empty()) {
            section.text(in.security.idEntry).text("\r");
        }
    }
    section.text("/Prev ")
        .number(in.previousXref)
        .text(" \r>>\rstartxref\r")
        .number(xrefOffset)
        .text("\r%%EOF\r");

    HeaderFields after = in.fields;
    after.pagesOffset = static_cast<int32_t>(pagesOffset);
    after.length = static_cast<int32_t>(section.position());
    Result result = writeSectionAtEnd(file, section);
    if (result.ok()) {
        result = commitSection(file, name, after);
    }
    if (!result.ok()) {
        // The file goes back to what it was: still readable, and the next
        // update accepted once there is room.
        (void)takeBackSection(file, name, in.fields);
    }
    return result;
}
