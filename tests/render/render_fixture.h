// SPDX-License-Identifier: AGPL-3.0-or-later
// Shared pieces of the rendering tests: a load request with its records and
// a bitmap, a row callback that records what it is handed, small PDF files
// written from page descriptions, PostScript programs without their
// structuring comments, and a reader of the interpreter's own PNM output.
#pragma once

#include <pdffilter/records.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

// What the row callback saw of each row, in order.
struct RowRecord {
    int32_t index;
    int32_t flags;
    std::vector<uint8_t> bytes; // bytesPerLine bytes of the row handed over
};

struct RowRecorder {
    std::vector<RowRecord> rows;
    int32_t stopAt = -1; // row after which the callback asks to stop
};

// A LoadRequest for file with a bitmap of width x height at bitsPerPixel.
// The kernel's services are filled in; rows go through the recorder to
// the kernel's row callback.
class LoadSetup {
  public:
    LoadSetup(const std::string& file, int32_t format, int32_t bitsPerPixel, int32_t width,
              int32_t height, int32_t dpi);
    ~LoadSetup();
    LoadSetup(const LoadSetup&) = delete;
    LoadSetup& operator=(const LoadSetup&) = delete;

    LoadRequest* request() { return request_.get(); }
    KernelBitmap* bitmap() { return &bitmap_; }
    FileInfo* info() { return &info_; }
    FileOptions* options() { return &options_; }
    RowRecorder recorder;

  private:
    std::string file_;
    std::unique_ptr<LoadRequest> request_;
    KernelBitmap bitmap_{};
    FileInfo info_{};
    FileOptions options_{};
};

// A page of a hand-made PDF.
struct PdfPage {
    std::string mediaBox = "0 0 612 792";
    std::string cropBox; // empty: none
    int32_t rotate = 0;  // 0: none
    std::string content; // the page's content stream (Helvetica is /F1)
};

// A complete PDF file of these objects, numbered from 1 in order; object 1
// is the catalog.
[[nodiscard]] std::string pdfOfObjects(const std::vector<std::string>& objects);

// A complete PDF file of these pages.
[[nodiscard]] std::string makePdf(const std::vector<PdfPage>& pages);

// A one-page letter-size PostScript program with its comments whose page
// runs body and shows the page.
[[nodiscard]] std::string postScriptPage(const std::string& body);

// A PDF page whose form draws itself twice, forty levels deep: 2^40
// rectangles, a page that never ends in practice.
[[nodiscard]] std::string nestedFormsPdf();

// The lines of a PostScript program (each ending in a newline) but those
// that begin "%%": the program without its structuring comments.
[[nodiscard]] std::string withoutDscComments(const std::string& program);

// An image read from a PNM file (P4, P5 or P6) as 0xRRGGBB pixels, top row
// first; empty when the file cannot be read.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};
[[nodiscard]] RgbImage readPnm(const std::string& path);
// The bitmap's pixels in the same form.
[[nodiscard]] RgbImage imageOf(const KernelBitmap* bitmap);

// Lets the rendering reach the calling thread's record through its slot, as
// fltLoad does before it renders; tests that call the load paths or read
// currentRenderState() directly call it first (LoadSetup does).
void connectRenderState();

} // namespace rendertest
