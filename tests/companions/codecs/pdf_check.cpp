// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdf_check.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace codectest {

using testsupport::runCommand;

// Builds a one-page PDF around coded image data, runs outside programs on it, and loads the PNM
// file they leave as a Picture that can be compared. onePagePdf gives the bytes; once a caller has
// stored them, readThrough starts one reader on that path in its own sub-folder and hands the
// result to readPnm, as decodeJbig2dec does for bare streams. psnr and firstDifference then
// measure two pictures. Object numbers inside the PDF are fixed text (pages 2, page 3, contents 4,
// image 5), so the objects must be appended in exactly this order.
Bytes onePagePdf(int32_t width, int32_t height, const std::string& imageEntries,
                 const Bytes& data) {
    // The four bytes above 127 in the second line mark the file as binary, as PDF recommends.
    std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    // The offset is recorded before anything is appended, and the object number is the count after
    // that, so the first call writes "1 0 obj".
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string w = std::to_string(width), h = std::to_string(height);
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
           "] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    // An image XObject covers the unit square; this matrix stretches it to w x h points. At 72 dpi
    // a point is a pixel, so a rendered page matches the image pixel for pixel.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
    // The image holds raw bytes, so it is written by hand; its offset must still be pushed fifth
    // to agree with the literal "5 0 obj".
    offsets.push_back(out.size());
    out += "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h + " " +
           imageEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    // The explicit length keeps zero bytes in the data.
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    out += "\nendstream\nendobj\n";
    const size_t xref = out.size();
    // The count includes the free entry 0, so five objects give "0 6", and /Size below is 6 as
    // well.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, space, 5 digits, space, n,
        // space, newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return Bytes(out.begin(), out.end());
}

namespace {

// Skips leading white space and # comments, and consumes the single white-space byte that ends a
// token. After the last header token the stream therefore stands on the first raster byte. A token
// cut off by the end of the file still counts.
bool readToken(std::istream& in, std::string* token) {
    token->clear();
    int c;
    while ((c = in.get()) != EOF) {
        if (c == '#') {
            while ((c = in.get()) != EOF && c != '\n') {
            }
            continue;
        }
        if (std::isspace(c)) {
            if (!token->empty()) {
                return true;
            }
            continue;
        }
        token->push_back(static_cast<char>(c));
    }
    return !token->empty();
}

} // namespace

bool readPnm(const std::string& path, Picture* picture) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, w, h, max = "1";
    if (!readToken(in, &magic) || !readToken(in, &w) || !readToken(in, &h)) {
        return false;
    }
    // P4 headers carry no maximum value, so the default "1" stands and reading another token would
    // eat raster bytes.
    if (magic != "P4" && !readToken(in, &max)) {
        return false;
    }
    if (max != "255" && max != "1") {
        return false;
    }
    picture->width = std::stoi(w);
    picture->height = std::stoi(h);
    // Widened before multiplying, so that large dimensions don't overflow int32_t.
    const size_t count = static_cast<size_t>(picture->width) * picture->height;
    picture->rgb.assign(count, 0);
    if (magic == "P4") {
        // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes.
        const size_t rowBytes = (static_cast<size_t>(picture->width) + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (int32_t y = 0; y < picture->height; ++y) {
            if (!in.read(reinterpret_cast<char*>(row.data()), rowBytes)) {
                return false;
            }
            for (int32_t x = 0; x < picture->width; ++x) {
                // The leftmost pixel is the highest bit, so x = 10 is bit 5 of byte 1. In PBM a
                // set bit is black.
                const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
                picture->rgb[static_cast<size_t>(y) * picture->width + x] = black ? 0 : 0xFFFFFF;
            }
        }
        return true;
    }
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    if (channels == 0) {
        return false;
    }
    std::vector<uint8_t> bytes(count * channels);
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (channels == 1) {
            // Copies the gray level into all three channels: 0x80 becomes 0x808080.
            picture->rgb[i] = bytes[i] * 0x010101u;
        } else {
            picture->rgb[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) |
                              bytes[3 * i + 2];
        }
    }
    return true;
}

// The name also serves as the reader's output sub-folder in readThrough.
const char* readerName(Reader reader) {
    switch (reader) {
    case Reader::pdfimages:
        return "pdfimages";
    case Reader::mutool:
        return "mutool";
    case Reader::ghostscript:
        return "ghostscript";
    }
    return "?";
}

bool haveReaders() {
    return testsupport::haveProgram("pdfimages") && testsupport::haveProgram("mutool") &&
           testsupport::haveProgram("gs") && testsupport::haveProgram("jbig2dec");
}

bool readThrough(Reader reader, const std::string& pdfPath, const std::string& folder,
                 Picture* picture) {
    namespace fs = std::filesystem;
    const std::string out = folder + "/" + readerName(reader);
    // Output of an earlier run must go first, or a stale picture could be picked up below.
    fs::remove_all(out);
    fs::create_directories(out);
    std::string command;
    switch (reader) {
    case Reader::pdfimages:
        command = "pdfimages '" + pdfPath + "' '" + out + "/img'";
        break;
    case Reader::mutool:
        command = "mutool draw -q -r 72 -c rgb -o '" + out + "/page.ppm' '" + pdfPath + "'";
        break;
    case Reader::ghostscript:
        command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -sOutputFile='" + out +
                  "/page.ppm' '" + pdfPath + "'";
        break;
    }
    // The paths stand in single quotes, so they must not contain one themselves.
    if (runCommand(command + " >/dev/null 2>&1") != 0) {
        return false;
    }
    // Takes the first file found, whatever name the reader gave it; an empty folder falls through
    // to false.
    for (const auto& entry : fs::directory_iterator(out)) {
        return readPnm(entry.path().string(), picture);
    }
    return false;
}

bool decodeJbig2dec(const Bytes& stream, const std::string& folder, Picture* picture) {
    const std::string in = folder + "/stream.jb2", out = folder + "/stream.pbm";
    testsupport::writeFile(in, stream);
    // Without this an old stream.pbm could be mistaken for new output.
    std::filesystem::remove(out);
    if (runCommand("jbig2dec -q -e -t pbm -o '" + out + "' '" + in + "' >/dev/null 2>&1") != 0) {
        return false;
    }
    return readPnm(out, picture);
}

// Pictures of different size give 0, the worst score, rather than an error. If every channel is
// off by one, the mean square error is 1 and the result about 48.1 dB.
double psnr(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
        return 0;
    }
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const double d =
                double((a.rgb[i] >> shift) & 0xFF) - double((b.rgb[i] >> shift) & 0xFF);
            sum += d * d;
        }
    }
    // Also catches empty pictures, before the divisions below could divide by zero.
    if (sum == 0) {
        return std::numeric_limits<double>::infinity();
    }
    const double mse = sum / (3.0 * static_cast<double>(a.rgb.size()));
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Pixels are counted row by row, so index 203 in a picture 200 wide is x = 3, y = 1. A size
// mismatch gives 0, which callers see as a difference at the first pixel.
int64_t firstDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
        return 0;
    }
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        if (a.rgb[i] != b.rgb[i]) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

} // namespace codectest
