// SPDX-License-Identifier: AGPL-3.0-or-later
// The PDF-reading code runs on the PDF library's core, whose dependency tree
// (fonts, colour management, crypto, image codecs) costs several
// milliseconds to load and relocate. Saving a new file or loading a
// PostScript page never reads a PDF, so that code is a library of its own,
// libpdfreader.so, kept in the folder of the module that holds this code
// (or, for a program that links this code itself, in the folder of the
// kernel library) and loaded the first time a PDF is read. It stays loaded until this
// module ends.
//
// These calls have the meaning of the functions of the same names in
// page_inspection.h and open_document.h; when the reader library cannot be
// loaded they give -1 (the document object cannot be created).
#pragma once

#include "base/result.h"
#include "pdfcrypt/file_security.h"
#include "pdfread/page_inspection.h"

#include <cstdint>

namespace pdfreader {

[[nodiscard]] Result inspectPdfPage(const char* fileName, PdfPageFacts* facts, int32_t xResolution,
                                    int32_t yResolution, int32_t pageNumber, const char* password,
                                    bool useCropBox);

[[nodiscard]] Result checkTargetPasswords(const char* fileName, const char* userPassword,
                                          const char* ownerPassword, int32_t use128BitKey,
                                          FileSecurity* security);

// A hold on the documents inspectPdfPage opens on this thread, for the
// object's life (beginPdfDocumentHold, page_inspection.h).
class PdfDocumentHold {
  public:
    PdfDocumentHold();
    ~PdfDocumentHold();
    PdfDocumentHold(const PdfDocumentHold&) = delete;
    PdfDocumentHold& operator=(const PdfDocumentHold&) = delete;

  private:
    bool held_ = false;
};

} // namespace pdfreader
