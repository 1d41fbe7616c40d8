// SPDX-License-Identifier: AGPL-3.0-or-later
// The argument vectors and PostScript strings of the two load paths.
//
// Besides the elements every load passes, both vectors end with what the
// interpreter on this platform needs to render safely into the display
// device: the display device itself (the library's default is a window
// device), NOPAUSE (otherwise it prompts at each page and reads standard
// input), QUIET (no banner on the host's standard output), the caller
// handle as DisplayHandle (the only form that reaches the callbacks), and
// permission to read exactly the input file (SAFER, the interpreter's
// default, stays on). BitsPerPixel is the depth of the format asked for
// (the interpreter refuses any other), and without a library path list the
// "-I" element is a filler (a bare "-I" takes the next element as its list).
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <vector>

struct InterpreterSetup {
    int32_t bitsPerPixel;      // of the request's FileInfo
    int32_t xResolution;       // dots per inch, above 0
    int32_t yResolution;       //
    int32_t textAlphaBits;     // used at 8 bits per pixel and more
    int32_t graphicsAlphaBits; //
    int32_t noFontPath;        // nonzero: no font path
    int32_t renderFlags;       // kRenderFlagFixedMedia, kRenderFlagNoCieColor
    int32_t pageNumber;        // 1-based page to render (PDF path)
    int32_t lastPage;          // last page of a range (PDF path); 0: pageNumber alone
    int32_t pageWidth;         // page (PDF) or bitmap (PostScript) size in pixels
    int32_t pageHeight;        //
    std::string password;      // PDF path; may be empty
    std::string libraryPathList;
    std::string fontsFolder;
    std::string fontMap;   // the prepared map of fontsFolder; empty: the folder is the font path
    std::string inputFile; // the name the interpreter opens
    bool fixMedia = false; // PostScript path: the page keeps its size
};

using ArgumentVector = std::vector<std::string>;

// 1 and the vector, or kResultInvalidRequest when a resolution is not above
// 0 or a size in points does not fit 32 bits. A PostScript setup with
// fixMedia and renderFlags bit 0 clear adds "-dFIXEDMEDIA" behind the
// tabled elements (with the bit set the tabled element is that already).
[[nodiscard]] Result buildPdfArguments(const InterpreterSetup& setup, ArgumentVector* arguments);
[[nodiscard]] Result buildPostScriptArguments(const InterpreterSetup& setup,
                                              ArgumentVector* arguments);

// The nearest integer of value: a fraction above 0.5 rounds up, otherwise
// down; negative values truncate toward zero.
[[nodiscard]] int64_t nearestInteger(double value);

// The name under which the interpreter opens (and may read) fileName. A
// name that begins with "%" would name one of the interpreter's devices
// ("%pipe%command" runs the command): it is opened as "./" and the name,
// the same file.
[[nodiscard]] std::string interpreterFileName(const std::string& fileName);

// "(name) run\n" for the interpreterFileName of fileName, with "\\", "(" and
// ")" escaped and every byte below 0x20 written as an octal escape (a
// PostScript string turns CR and CR LF into LF), so that any name stays one
// PostScript string of exactly its bytes.
[[nodiscard]] std::string buildRunCommand(const std::string& fileName);

// What the page device does at the start and end of each page of a
// PostScript program.
struct PageProcedures {
    // Draw the point (originX, originY) of every page at the device's
    // lower left corner.
    bool moveOrigin = false;
    int32_t originX = 0;
    int32_t originY = 0;
    // Transmit the pages the program shows up to lastPage (1-based), and
    // quit the program once lastPage has been shown, so that the pages
    // after it are not interpreted; with lastPage 0 every page is
    // transmitted until the program ends. The display device counts what
    // it is handed, which tells a page that the program never shows from
    // one that it shows empty.
    bool selectPages = false;
    int32_t lastPage = 0;
};

// The one setpagedevice that installs both procedures (a BeginPage or
// EndPage set later by a second setpagedevice would replace the first);
// empty when there is nothing to install. A copypage and the device's
// deactivation transmit nothing.
[[nodiscard]] std::string buildPageProcedures(const PageProcedures& procedures);

// Folder F becomes F/Lib:F/Fonts:F/Resource (":" separates the list on this
// platform). Backslashes in the folder become slashes, except a leading
// pair (a network folder); the folder itself is changed.
[[nodiscard]] std::string buildLibraryPathList(std::string& folder);
