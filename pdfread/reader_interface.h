// SPDX-License-Identifier: AGPL-3.0-or-later
// The one symbol the reader library exports: a table of its calls. Its size
// field lets the loading side refuse a library built from other sources.
#pragma once

#include "pdfcrypt/file_security.h"
#include "pdfread/page_inspection.h"

#include <cstdint>

struct PdfReaderCalls {
    uint32_t size; // sizeof(PdfReaderCalls) of the build that made the table
    int32_t (*inspectPdfPage)(const char* fileName, PdfPageFacts* facts, int32_t xResolution,
                              int32_t yResolution, int32_t pageNumber, const char* password,
                              bool useCropBox);
    int32_t (*checkTargetPasswords)(const char* fileName, const char* userPassword,
                                    const char* ownerPassword, int32_t use128BitKey,
                                    FileSecurity* security);
    void (*beginPdfDocumentHold)();
    void (*endPdfDocumentHold)();
};

inline constexpr const char* kPdfReaderLibraryName = "libpdfreader.so";
inline constexpr const char* kPdfReaderCallsSymbol = "pdfReaderCalls";

extern "C" const PdfReaderCalls* pdfReaderCalls();
