// SPDX-License-Identifier: AGPL-3.0-or-later
// Checking coded images through independent readers: a one-page PDF that
// wraps one image stream, and the pictures that Poppler (pdfimages), MuPDF
// (mutool draw) and Ghostscript (ppmraw) make of it at the page's own
// resolution, plus jbig2dec for bare JBIG2 streams.
#pragma once

#include "support/test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace codectest {

using testsupport::Bytes;

// Colours as 0xRRGGBB, top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A one-page PDF of width x height points that paints one image XObject
// of width x height pixels over the whole page. imageEntries are the
// dictionary entries beyond /Type, /Subtype, /Width, /Height and /Length
// (for example "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter ...").
Bytes onePagePdf(int32_t width, int32_t height, const std::string& imageEntries, const Bytes& data);

// Reads a binary PBM, PGM or PPM (maximum value 255 or 1 bit).
bool readPnm(const std::string& path, Picture* picture);

enum class Reader { pdfimages, mutool, ghostscript };
const char* readerName(Reader reader);
inline constexpr Reader kAllReaders[] = {Reader::pdfimages, Reader::mutool, Reader::ghostscript};

// True when every outside program the checks need is installed.
bool haveReaders();

// The picture that a reader makes of the PDF's first image (pdfimages) or
// of its page at 72 dpi (the others). folder is a scratch folder.
bool readThrough(Reader reader, const std::string& pdfPath, const std::string& folder,
                 Picture* picture);

// Decodes an embedded JBIG2 stream (no file header) with jbig2dec.
bool decodeJbig2dec(const Bytes& stream, const std::string& folder, Picture* picture);

// Peak signal-to-noise ratio in dB over all three channels (inf if equal).
double psnr(const Picture& a, const Picture& b);

// Index of the first differing pixel, or -1 when the pictures are equal in
// size and content.
int64_t firstDifference(const Picture& a, const Picture& b);

} // namespace codectest
