// What file information takes from a PostScript or EPS file's DSC header:
// whether it is a DSC file, the declared page count and the document
// bounding box.
#pragma once

#include <cstdint>

struct PostScriptHeader {
    bool scanned = false; // the DSC scan ran to its end
    bool isDsc = false;
    int32_t pagesDeclared = 0; // 0 when not given
    bool hasBoundingBox = false;
    int32_t llx = 0, lly = 0, urx = 0, ury = 0; // points
};

// Scans the DSC comments at the start of the kernel file (at most 5,120
// bytes are read). A file whose comments cannot be scanned gives a header
// with scanned false.
[[nodiscard]] PostScriptHeader readPostScriptHeader(int32_t fileHandle);
