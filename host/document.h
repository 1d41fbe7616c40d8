// SPDX-License-Identifier: AGPL-3.0-or-later
// A document the filter reads (PDF, PostScript, EPS): its format, its page
// count, a page's size at a resolution, and its pages rendered into
// bitmaps. Every call goes through fltInfo, fltLoadRange and
// fltLastMessage with the kernel stand-in's services, as the kernel builds
// the requests; failures throw Error.
#pragma once

#include "host/bitmap.h"
#include "host/spooled_input.h"
#include <pdffilter/load_range.h>
#include <pdffilter/records.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

// The resolution hosts render at unless told otherwise, in dots per inch.
inline constexpr int32_t kDefaultRenderResolution = 150;

// The last page of a rendering that runs to the end of a PostScript
// program: every page it shows (pdffilter/load_range.h).
inline constexpr int32_t kToProgramEnd = PDFFILTER_RANGE_TO_PROGRAM_END;

struct LoadOptions {
    int32_t xResolution = kDefaultRenderResolution;
    int32_t yResolution = kDefaultRenderResolution;
    int32_t bitsPerPixel = 0; // 0: the filter's choice (24; 1 for black and white)
    bool antialias = true;    // text and graphics smoothed (at 8 bits per pixel and more)
    bool cieColor = true;     // the interpreter is asked for CIE-based colour
    bool fontPath = true;     // the interpreter scans the system fonts folder at each start
    std::string password;     // of an encrypted PDF, at most 63 bytes
};

// What fltInfo tells about one page.
struct PageInfo {
    int32_t format = 0; // kFormatPdf, kFormatPostScript, kFormatEps
    int32_t pageNumber = 0;
    int32_t totalPages = 0;
    int32_t width = 0; // pixels
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t imageSize = 0; // bytes of the bitmap: 32-bit aligned rows times height
    int32_t xResolution = 0;
    int32_t yResolution = 0;
};

[[nodiscard]] PageInfo pageInfoOf(const FileInfo& info);

// The request options of a load at options' resolution and depth.
void fillRenderOptions(RenderOptions* request, const LoadOptions& options);

// True when a kernel bitmap of this size can be had (each side within 32
// bits, the pixel store within kKernelMaxBitmapBytes).
[[nodiscard]] bool fitsKernelBitmap(int64_t width, int64_t height, int32_t bitsPerPixel);

// The name to hand the filter for a file on disk. A bare name (no "/", ":"
// or "\\") means input that the kernel redirects, so a bare name gets "./"
// in front.
[[nodiscard]] std::string diskFileName(const std::string& name);

// Told about each page of a range rendering.
class PageSink {
  public:
    virtual ~PageSink() = default;
    // Before the page's bitmap is made (info as fltInfo filled it): throw
    // to refuse the page, which ends the rendering.
    virtual void pageDescribed(const PageInfo& info) { (void)info; }
    // The page has been rendered into bitmap, which is reused or remade for
    // the next page once this returns. Throw to end the rendering.
    virtual void pageRendered(int32_t page, Bitmap& bitmap) = 0;
};

class Document {
  public:
    // A file on disk, by its name (a bare name is taken as a file in the
    // working folder). Nothing is read until a page is asked for.
    [[nodiscard]] static Document open(const std::string& path);
    // A copy of bytes, spooled into a private temporary file.
    [[nodiscard]] static Document fromBytes(const void* data, size_t size);
    // All of standard input, spooled into a private temporary file.
    [[nodiscard]] static Document fromStandardInput();

    // The name the filter is given.
    [[nodiscard]] const std::string& fileName() const noexcept { return fileName_; }

    // fltInfo of page (1-based) at options' resolution and depth; the filter
    // answers a page past the end for its last page. Throws Error
    // (kResultCannotOpen when the file cannot be opened).
    [[nodiscard]] PageInfo describe(int32_t page, const LoadOptions& options = {}) const;
    // The same without throwing: the result, with info filled as far as
    // fltInfo filled it (a page too large for a bitmap keeps its pixel
    // size there).
    [[nodiscard]] int32_t describeInto(int32_t page, const LoadOptions& options,
                                       FileInfo& info) const noexcept;
    // The format code and the page count (fltInfo of page 1 at 72 dpi).
    [[nodiscard]] int32_t format(const LoadOptions& options = {}) const;
    [[nodiscard]] int32_t pageCount(const LoadOptions& options = {}) const;
    // Whether the page count is the file's own: a PDF's, or the "%%Pages:"
    // of a PostScript or EPS file with "%!PS-Adobe" comments. Otherwise
    // fltInfo counts one page, and only running the program tells how many
    // it shows (renderRange to kToProgramEnd).
    [[nodiscard]] bool pageCountDeclared(const LoadOptions& options = {}) const;

    // Renders first .. last (1-based, within the page count; for PostScript
    // and EPS last may be kToProgramEnd) in one fltLoadRange, telling sink
    // about each page in order, and gives the number of pages rendered.
    // Throws Error with the page that failed and the interpreter's message
    // (for pages the program never showed: kResultDamaged, no page, and
    // "the program showed only N pages"), or what the sink threw.
    int32_t renderRange(int32_t first, int32_t last, const LoadOptions& options,
                        PageSink& sink) const;
    // One page as a bitmap of its own (top row first, the resolution set).
    [[nodiscard]] Bitmap render(int32_t page, const LoadOptions& options = {}) const;

  private:
    Document(std::string fileName, std::shared_ptr<const SpooledInput> spooled)
        : fileName_(std::move(fileName)), spooled_(std::move(spooled)) {}
    std::string fileName_;
    std::shared_ptr<const SpooledInput> spooled_; // keeps a spooled copy open
};

} // namespace host
