// What the command learns about a document from bytes it reads itself
// (whether the filter wrote the file, whether the PDF is encrypted), and
// what info asks fltInfo for (through host/document.h).
#pragma once

#include "cli/options.h"
#include <pdffilter/records.h>

#include <cstdint>
#include <string>

namespace cli {

struct InfoQuery {
    int32_t xResolution = kDefaultResolution;
    int32_t yResolution = kDefaultResolution;
    int32_t bitsPerPixel = 0; // 0: the filter chooses
    int32_t page = 1;
    std::string password; // at most 63 bytes
};

// True when the file begins with one of the filter's own header pairs and
// its length stamp equals its length (base/own_file_format.h).
[[nodiscard]] bool isOwnFileOnDisk(const char* path);

// True when the file begins "%PDF-1.", the signature fltInfo takes as PDF.
[[nodiscard]] bool hasPdfSignature(const char* path);

// True when a PDF's trailer names an /Encrypt dictionary. The trailer (or
// cross-reference stream) of a PDF stands in its last part, or for a
// linearised file also in its first: the first and the last 64 KiB are
// searched for the key.
[[nodiscard]] bool hasEncryptEntry(const char* path);

// The format code's name: "PDF", "PostScript", "EPS".
[[nodiscard]] const char* formatName(int32_t format);

} // namespace cli
