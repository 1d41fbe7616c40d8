// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/interpreter_arguments.h"

#include "base/result.h"
#include "render/display_formats.h"
#include "render/interpreter_binding.h"
#include <pdffilter/records.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

constexpr char kPathListSeparator = ':';

// Each value is widened to int64_t by the call, which is what the PRId64 in the formats expects,
// whatever type the setup field has.
std::string number(const char* format, int64_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Points of pixels at a resolution: 72 / resolution x pixels; the height
// goes through single precision first.
bool pointsOf(int32_t pixels, int32_t resolution, bool singlePrecision, int32_t* points) {
    // At 300 dots per inch, 2480 pixels are 595.2 and become 595 points, while 3508 are 841.92 and
    // become 842. The caller has to rule out a resolution of 0 first.
    double value = 72.0 / resolution * pixels;
    if (singlePrecision) {
        value = static_cast<float>(value);
    }
    const int64_t rounded = nearestInteger(value);
    if (!std::isfinite(value) || rounded > INT32_MAX || rounded < INT32_MIN) {
        return false;
    }
    *points = static_cast<int32_t>(rounded);
    return true;
}

// Below 8 bits per pixel the requested value is replaced by 1, which means no smoothing: a request
// for 4 stays 4 at 24 bits but becomes 1 at 4 bits.
int32_t alphaBits(const InterpreterSetup& setup, int32_t requested) {
    return setup.bitsPerPixel < 8 ? 1 : requested;
}

// The request's depth, except for the 4-bit and 8-bit palettes, which are
// reduced from 24-bit rows: the interpreter refuses a BitsPerPixel other
// than its format's depth. A depth whose rows no format gives (2, 7, 12)
// goes as it is, and the interpreter refuses it.
int32_t formatDepth(const InterpreterSetup& setup) {
    return setup.bitsPerPixel == 4 || setup.bitsPerPixel == 8
               ? formatBitCount(interpreterFormatForDepth(setup.bitsPerPixel))
               : setup.bitsPerPixel;
}

// Tests the same field as fontElement, so the two change together: with noFontPath 0 the vector
// carries -dNOPLATFONTS and the fonts folder, otherwise both places hold the filler.
std::string firstElement(const InterpreterSetup& setup) {
    return setup.noFontPath == 0 ? "-dNOPLATFONTS" : "-dNOPAUSE";
}

// Bit 4 clear asks the interpreter for CIE-based colour; bit 4 set does not
// ask, and the interpreter keeps its default colour management. The
// interpreter's PDF reader draws the same either way; its PostScript
// colours differ.
std::string colourElement(const InterpreterSetup& setup) {
    return (setup.renderFlags & kRenderFlagNoCieColor) == 0 ? "-dUseCIEColor" : "-dNOPAUSE";
}

// A bare "-I" makes the interpreter take the next element as the path list
// (and lose the font path): without a list the element only fills its place.
std::string libraryElement(const InterpreterSetup& setup) {
    return setup.libraryPathList.empty() ? "-dNOPAUSE" : "-I" + setup.libraryPathList;
}

// The system fonts reach the interpreter through their prepared map, read
// at its start, rather than as a font path, whose every file it would open
// at every start; without a map the folder is the font path. A list of
// maps replaces the interpreter's own, which therefore comes first (its
// PDF reader reads only maps of entries, not the PostScript that the
// interpreter's "Fontmap" runs).
std::string fontElement(const InterpreterSetup& setup) {
    if (setup.noFontPath != 0) {
        return "-dNOPAUSE";
    }
    return setup.fontMap.empty() ? "-sFONTPATH=" + setup.fontsFolder
                                 : "-sFONTMAP=Fontmap.GS:" + setup.fontMap;
}

void appendPlatformElements(const InterpreterSetup& setup, ArgumentVector* arguments) {
    char handle[64];
    // The 16# prefix marks the digits as hexadecimal. The address must be the one startInterpreter
    // gives to newInstance, hence the shared function.
    std::snprintf(handle, sizeof handle, "-sDisplayHandle=16#%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(interpreterCallerHandle()));
    arguments->push_back("-sDEVICE=display");
    arguments->push_back("-dNOPAUSE");
    arguments->push_back("-dQUIET");
    arguments->push_back(handle);
    // Uses the rewritten name because buildRunCommand opens the file under that name; a permission
    // for the plain name would not match one that begins with "%".
    arguments->push_back("--permit-file-read=" + interpreterFileName(setup.inputFile));
}

// The device size in points for the page's pixel size; false for a
// resolution of 0 or below or a size that does not fit.
bool devicePoints(const InterpreterSetup& setup, int32_t* widthPoints, int32_t* heightPoints) {
    // The resolution tests must stay in front, since pointsOf divides by the resolution.
    return setup.xResolution > 0 && setup.yResolution > 0 &&
           pointsOf(setup.pageWidth, setup.xResolution, false, widthPoints) &&
           pointsOf(setup.pageHeight, setup.yResolution, true, heightPoints);
}

} // namespace

int64_t nearestInteger(double value) {
    // The limit lies below 2^63 (about 9.22e18), so the casts further down stay defined. NaN is
    // not below 0 and therefore gives INT64_MAX.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18) {
        return value < 0 ? INT64_MIN : INT64_MAX;
    }
    double integral = 0;
    const double fraction = std::modf(value, &integral);
    if (value < 0) {
        return static_cast<int64_t>(integral);
    }
    // 2.5 stays 2 and 2.51 becomes 3; on the negative branch above, -2.7 becomes -2.
    return static_cast<int64_t>(integral) + (fraction > 0.5 ? 1 : 0);
}

Result buildPdfArguments(const InterpreterSetup& setup, ArgumentVector* arguments) {
    int32_t widthPoints = 0, heightPoints = 0;
    // Done before the assignment, so a refused setup leaves the caller's vector as it was.
    if (!devicePoints(setup, &widthPoints, &heightPoints)) {
        return kResultInvalidRequest;
    }
    *arguments = {
        firstElement(setup),
        number("-dDisplayFormat=%" PRId64, interpreterFormatForDepth(setup.bitsPerPixel)),
        number("-dBitsPerPixel=%" PRId64, formatDepth(setup)),
        number("-dTextAlphaBits=%" PRId64, alphaBits(setup, setup.textAlphaBits)),
        number("-dGraphicsAlphaBits=%" PRId64, alphaBits(setup, setup.graphicsAlphaBits)),
        number("-dDEVICEXRESOLUTION=%" PRId64, setup.xResolution),
        number("-dDEVICEYRESOLUTION=%" PRId64, setup.yResolution),
        "-dUseCropBox",
        number("-dDEVICEWIDTHPOINTS=%" PRId64, widthPoints),
        number("-dDEVICEHEIGHTPOINTS=%" PRId64, heightPoints),
        number("-dFirstPage=%" PRId64, setup.pageNumber),
        number("-dLastPage=%" PRId64, setup.lastPage > 0 ? setup.lastPage : setup.pageNumber),
        "-sPDFPassword=" + setup.password,
        colourElement(setup),
        libraryElement(setup),
        fontElement(setup),
    };
    appendPlatformElements(setup, arguments);
    return kResultOk;
}

// Reads neither password nor the page numbers: no element here selects a page, so that is left to
// PostScript such as buildPageSelection returns.
Result buildPostScriptArguments(const InterpreterSetup& setup, ArgumentVector* arguments) {
    int32_t widthPoints = 0, heightPoints = 0;
    if (!devicePoints(setup, &widthPoints, &heightPoints)) {
        return kResultInvalidRequest;
    }
    *arguments = {
        firstElement(setup),
        number("-dDisplayFormat=%" PRId64, interpreterFormatForDepth(setup.bitsPerPixel)),
        number("-dTextAlphaBits=%" PRId64, alphaBits(setup, setup.textAlphaBits)),
        number("-dGraphicsAlphaBits=%" PRId64, alphaBits(setup, setup.graphicsAlphaBits)),
        "-dFIXEDRESOLUTION",
        number("-dDEVICEXRESOLUTION=%" PRId64, setup.xResolution),
        number("-dDEVICEYRESOLUTION=%" PRId64, setup.yResolution),
        colourElement(setup),
        number("-dDEVICEWIDTHPOINTS=%" PRId64, widthPoints),
        number("-dDEVICEHEIGHTPOINTS=%" PRId64, heightPoints),
        (setup.renderFlags & kRenderFlagFixedMedia) != 0 ? "-dFIXEDMEDIA" : "-dEPSCrop",
        number("-dBitsPerPixel=%" PRId64, formatDepth(setup)),
        libraryElement(setup),
        fontElement(setup),
    };
    appendPlatformElements(setup, arguments);
    // With the flag clear the list above holds -dEPSCrop, and both options then reach the
    // interpreter; with it set, a second -dFIXEDMEDIA is avoided.
    if (setup.fixMedia && (setup.renderFlags & kRenderFlagFixedMedia) == 0) {
        arguments->push_back("-dFIXEDMEDIA");
    }
    return kResultOk;
}

std::string interpreterFileName(const std::string& fileName) {
    return !fileName.empty() && fileName[0] == '%' ? "./" + fileName : fileName;
}

std::string buildRunCommand(const std::string& fileName) {
    std::string command = "(";
    for (const char c : interpreterFileName(fileName)) {
        // Where char is signed, bytes from 0x80 up would compare below 0x20 and be escaped as
        // well; as unsigned values they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char octal[8];
            // Always three digits, so that a digit following in the name is not read as part of
            // the escape: byte 1 and then "7" give "\0017".
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            command += octal;
            continue;
        }
        if (c == '\\' || c == '(' || c == ')') {
            command += '\\';
        }
        command += c;
    }
    command += ") run\n";
    return command;
}

std::string buildPageProcedures(const PageProcedures& procedures) {
    const bool quits = procedures.selectPages && procedures.lastPage > 0;
    if (!procedures.moveOrigin && !procedures.selectPages) {
        return {};
    }
    std::string text = "<<";
    if (procedures.moveOrigin || quits) {
        // BeginPage receives the count of pages shown so far.
        text += " /BeginPage {";
        if (quits) {
            text += (procedures.moveOrigin ? " dup " : " ") + std::to_string(procedures.lastPage) +
                    " ge { quit } if";
        }
        if (procedures.moveOrigin) {
            text += " pop " + std::to_string(-int64_t{procedures.originX}) + " " +
                    std::to_string(-int64_t{procedures.originY}) + " translate";
        }
        text += " } bind";
    }
    if (procedures.selectPages) {
        // EndPage receives the count and the reason, 0 for a showpage.
        text += quits ? " /EndPage { 0 eq { " + std::to_string(procedures.lastPage) +
                            " lt } { pop false } ifelse } bind"
                      : std::string(" /EndPage { exch pop 0 eq } bind");
    }
    return text + " >> setpagedevice\n";
}

std::string buildLibraryPathList(std::string& folder) {
    // rfind with position 0 is a prefix test. "\\srv\gs" becomes "\\srv/gs", and the three list
    // entries are built from that changed folder.
    const size_t keep = folder.rfind("\\\\", 0) == 0 ? 2 : 0;
    for (size_t i = keep; i < folder.size(); ++i) {
        if (folder[i] == '\\') {
            folder[i] = '/';
        }
    }
    std::string list = folder + "/Lib";
    list += kPathListSeparator;
    list += folder + "/Fonts";
    list += kPathListSeparator;
    list += folder + "/Resource";
    return list;
}
