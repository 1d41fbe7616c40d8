// SPDX-License-Identifier: AGPL-3.0-or-later
// Where the pages of a PostScript document lie, for a document whose
// comments give them so that any of its pages can be interpreted after the
// prolog and setup alone: the program is then the bytes before the first
// "%%Page:" line (header, prolog, setup), each page's section, and the
// trailer, and a page never depends on the pages before it.
#pragma once

#include "dsc/dsc_page_layout.h"
#include "host/document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ByteRange {
    uint32_t begin = 0;
    uint32_t end = 0; // past the last byte
};

struct PageSections {
    std::string opening;          // every byte before the first page's "%%Page:" line
    std::vector<ByteRange> pages; // each page's section, "%%Page:" line included, in page order
    ByteRange closing;            // from the end of the last page ("%%Trailer") to the file's end
    DscPageLayout layout;         // what file information sizes each page by
};

// The sections of document when its comments give them that way: a
// "%!PS-Adobe" program (a DOS EPS file's binary header and preview keep it
// whole) whose page order is not "Special", that closes its prolog or setup
// ("%%EndProlog", "%%EndSetup") before the first page and has a
// "%%Trailer", whose pages follow each other with nothing in between, and
// which has as many "%%Page:" sections as its "%%Pages:" declares (nested
// "%%BeginDocument:" blocks are part of the page that holds them). None
// otherwise, and none for a file that cannot be read.
[[nodiscard]] std::optional<PageSections> readPageSections(const Document& document);

} // namespace host
