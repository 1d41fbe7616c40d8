// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render_fixture.h"

#include "filter/thread_state.h"
#include "kernel/load_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rendertest {

namespace {

int32_t recordingRowCallback(FileInfo* info, KernelBitmap* bitmap, uint8_t* row, int32_t flags,
                             int32_t index, int32_t count, void* data) {
    auto* recorder = static_cast<RowRecorder*>(data);
    // The row is copied because the pointer is only known to be good during this call. Recording
    // comes first, so a row that the kernel's callback then turns down is still in the list.
    recorder->rows.push_back({index, flags, std::vector<uint8_t>(row, row + bitmap->bytesPerLine)});
    const int32_t stored = kernelLoadRowCallback(info, bitmap, row, flags, index, count, nullptr);
    // A result other than 1 from the kernel's callback goes back unchanged and takes precedence
    // over stopAt.
    if (stored != 1) {
        return stored;
    }
    // The row named by stopAt has already been recorded and passed on when the stop is asked for.
    // The default of -1 matches no row index from 0 up.
    return index == recorder->stopAt ? kRowCallbackStop : 1;
}

} // namespace

// The request keeps raw pointers to members of this object, which therefore must stay where it is
// while the request is used. The file name is copied into file_ so that the pointer from c_str()
// outlives the caller's string.
LoadSetup::LoadSetup(const std::string& file, int32_t format, int32_t bitsPerPixel, int32_t width,
                     int32_t height, int32_t dpi)
    : file_(file), request_(std::make_unique<LoadRequest>()) {
    // The load paths are called below fltLoad here: connect the rendering
    // to the thread records as fltLoad does.
    connectRenderState();
    if (kernelBitmapCreate(&bitmap_, width, height, bitsPerPixel, 1) != 1) {
        throw std::runtime_error("cannot create the bitmap");
    }
    bitmap_.xResolution = dpi;
    bitmap_.yResolution = dpi;
    info_.format = format;
    info_.width = width;
    info_.height = height;
    info_.bitsPerPixel = bitsPerPixel;
    info_.pageNumber = 1;
    info_.totalPages = 1;
    info_.xResolution = dpi;
    info_.yResolution = dpi;
    options_.pageNumber = 1;
    LoadRequest* r = request_.get();
    r->fileName = file_.c_str();
    r->bitmap = &bitmap_;
    r->fileInfo = &info_;
    r->fileOptions = &options_;
    kernelFillLoadServices(r);
    // Set after the services are filled in, so that the recording callback is the one that stays
    // in the request.
    r->rowCallback = recordingRowCallback;
    // The request points at the public recorder, so a test can still set stopAt between
    // construction and the load.
    r->rowCallbackData = &recorder;
    r->options.xResolution = dpi;
    r->options.yResolution = dpi;
    // One alpha bit means no smoothing, for text here and for graphics in the next line.
    r->options.textAlphaBits = 1;
    r->options.graphicsAlphaBits = 1;
}

LoadSetup::~LoadSetup() {
    kernelBitmapFree(&bitmap_);
}

std::string pdfOfObjects(const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it is the position of the object's
        // number. The first is 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the head of the list of free objects, so the table and /Size count one more than
    // the objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes long, which is why a space stands
        // before the line end. The first object gives "0000000009 00000 n ".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string postScriptPage(const std::string& body) {
    return "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%Pages: 1\n%%EndComments\n"
           "%%Page: 1 1\n" +
           body + "\nshowpage\n";
}

std::string nestedFormsPdf() {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
        "/Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length 5 >>\nstream\n/F Do\nendstream"};
    constexpr int kDepth = 40;
    for (int k = 0; k < kDepth; ++k) {
        const bool last = k == kDepth - 1;
        const std::string content =
            last ? "0 0 10 10 re f" : "0.5 0 0 0.5 0 0 cm /F Do 1 0 0 1 100 100 cm /F Do";
        const std::string resources =
            last ? "" : "/Resources << /XObject << /F " + std::to_string(6 + k) + " 0 R >> >>";
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] " + resources +
                          " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    return pdfOfObjects(objects);
}

std::string makePdf(const std::vector<PdfPage>& pages) {
    std::vector<std::string> objects;
    std::string kids;
    const size_t firstPage = 3;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages and their content streams alternate from object 3 on: page i, counted from 0, is
        // object 3 + 2i and its stream 4 + 2i. Two pages give "3 0 R 5 0 R ". The later push_back
        // calls must keep to this order, because pdfOfObjects numbers by position.
        kids += std::to_string(firstPage + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages.size()) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [" + p.mediaBox + "]";
        if (!p.cropBox.empty()) {
            page += " /CropBox [" + p.cropBox + "]";
        }
        if (p.rotate != 0) {
            page += " /Rotate " + std::to_string(p.rotate);
        }
        page += " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                ">> >> >>";
        page += " /Contents " + std::to_string(firstPage + 2 * i + 1) + " 0 R >>";
        objects.push_back(page);
        // /Length counts the content alone; the line end before endstream is not part of it.
        objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" +
                          p.content + "\nendstream");
    }
    return pdfOfObjects(objects);
}

std::string withoutDscComments(const std::string& program) {
    std::string bare;
    for (size_t at = 0; at < program.size();) {
        const size_t end = program.find('\n', at) + 1;
        if (program.compare(at, 2, "%%") != 0) {
            bare += program.substr(at, end - at);
        }
        at = end;
    }
    return bare;
}

RgbImage readPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    // Gives the next word of the header. After a comment it starts over, since more white space or
    // another comment may follow.
    auto token = [&]() {
        for (;;) {
            while (at < data.size() && std::isspace(static_cast<unsigned char>(data[at]))) {
                ++at;
            }
            if (at < data.size() && data[at] == '#') {
                while (at < data.size() && data[at] != '\n') {
                    ++at;
                }
                continue;
            }
            break;
        }
        const size_t start = at;
        while (at < data.size() && !std::isspace(static_cast<unsigned char>(data[at]))) {
            ++at;
        }
        return data.substr(start, at - start);
    };
    RgbImage image;
    const std::string magic = token();
    // A file that cannot be opened reads as empty data, gives an empty word here and so an empty
    // image.
    if (magic != "P4" && magic != "P5" && magic != "P6") {
        return image;
    }
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    if (magic != "P4") {
        (void)token(); // maximum value, 255
    }
    // Exactly one white space byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to have the value of a space or line end.
    ++at;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + at;
    const size_t available = data.size() - at;
    // P4 rows are padded to whole bytes: a width of 425 takes (425 + 7) / 8 = 54 bytes.
    const size_t line =
        magic == "P4" ? (image.width + 7) / 8 : image.width * (magic == "P6" ? 3 : 1);
    // Data that breaks off gives an empty image instead of a partly filled one. Bytes after the
    // first image are ignored.
    if (available < line * image.height) {
        return {};
    }
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = bytes + line * y;
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t rgb;
            if (magic == "P4") {
                // The highest bit is the leftmost pixel, and a set bit is black. Column 10 is bit
                // 5 of byte 1.
                rgb = (row[x / 8] >> (7 - x % 8) & 1) != 0 ? 0x000000 : 0xFFFFFF;
            } else if (magic == "P5") {
                // The factor repeats the gray level in all three channels: 0x80 becomes 0x808080.
                rgb = row[x] * 0x010101u;
            } else {
                rgb = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
            }
            image.pixels[static_cast<size_t>(y) * image.width + x] = rgb;
        }
    }
    return image;
}

// Asks the kernel for each pixel's colour, so depth and row layout need no handling here. The
// result is a copy that stays valid after the bitmap is freed.
RgbImage imageOf(const KernelBitmap* bitmap) {
    RgbImage image;
    image.width = bitmap->width;
    image.height = bitmap->height;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                kernelBitmapPixelRgb(bitmap, x, y);
        }
    }
    return image;
}

void connectRenderState() {
    setRenderStateSource(&slotRenderState);
}

} // namespace rendertest
