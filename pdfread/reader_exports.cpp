// SPDX-License-Identifier: AGPL-3.0-or-later
// The reader library's export: the table of its calls. The table carries
// plain int32_t codes, as every call across a library boundary does.
#include "base/result.h"
#include "pdfread/open_document.h"
#include "pdfread/page_inspection.h"
#include "pdfread/reader_interface.h"

namespace {

int32_t inspect(const char* fileName, PdfPageFacts* facts, int32_t xResolution, int32_t yResolution,
                int32_t pageNumber, const char* password, bool useCropBox) {
    try {
        return inspectPdfPage(fileName, facts, xResolution, yResolution, pageNumber, password,
                              useCropBox)
            .code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

int32_t checkTarget(const char* fileName, const char* userPassword, const char* ownerPassword,
                    int32_t use128BitKey, FileSecurity* security) {
    try {
        return checkTargetPasswords(fileName, userPassword, ownerPassword, use128BitKey, security)
            .code();
    } catch (...) {
        return kResultNoMemory.code();
    }
}

constexpr PdfReaderCalls kCalls{sizeof(PdfReaderCalls), inspect, checkTarget, beginPdfDocumentHold,
                                endPdfDocumentHold};

} // namespace

extern "C" const PdfReaderCalls* pdfReaderCalls() {
    return &kCalls;
}
