// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/document.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "dsc/dsc_page_layout.h"
#include "host/error.h"
#include <pdffilter/kernel.h>
#include <pdffilter/pdffilter.h>

#include <cstring>
#include <exception>

namespace host {

namespace {

// Smoothing bits the interpreter is given when antialiasing is asked for.
constexpr int32_t kAntialiasBits = 4;
// At 72 dots per inch a page's pixel size is its size in points: a size
// that always has a bitmap.
constexpr int32_t kPointsResolution = 72;

// The state of one range load, reached from its page callback.
struct RangeState {
    PageSink* sink;
    // The same record that the load request points to; the filter overwrites it with the next
    // page's description.
    FileInfo* info;
    Bitmap* bitmap;
    // The resolution asked for, set on each bitmap made for a later page.
    int32_t xResolution;
    int32_t yResolution;
    std::exception_ptr thrown; // what the sink or the next bitmap threw
    int32_t failedPage = 0;    // the page the filter could not render
};

// Makes bitmap fit the page info describes, keeping it when it already does.
void fitBitmap(Bitmap& bitmap, const FileInfo& info, int32_t xResolution, int32_t yResolution) {
    // A bitmap that is kept still holds the previous page's pixels. One that the sink has moved
    // away is empty and fails this test, so a new one is made.
    if (!bitmap.empty() && bitmap.width() == info.width && bitmap.height() == info.height &&
        bitmap.bitsPerPixel() == info.bitsPerPixel) {
        return;
    }
    // Frees the old pixels before the new ones are allocated, so that two page buffers need not
    // fit in memory at once.
    bitmap = Bitmap();
    if (!fitsKernelBitmap(info.width, info.height, info.bitsPerPixel)) {
        throw Error(kResultInvalidRequest.code(), "kernelBitmapCreate", {}, info.pageNumber);
    }
    try {
        bitmap = Bitmap(info.width, info.height, info.bitsPerPixel);
    } catch (const Error& error) {
        // The bitmap's constructor does not know the page, so the error is thrown again with its
        // number.
        throw Error(error.code(), error.call(), {}, info.pageNumber);
    }
    bitmap.setResolution(xResolution, yResolution);
}

// Turns a kept exception into a result code for the filter, throwing it again to learn its type. A
// code of 1 or more would read as success, so it becomes the row stop code.
int32_t codeOf(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const Error& error) {
        return error.code() < 1 ? error.code() : kResultRowStop.code();
    } catch (...) {
        return kResultRowStop.code();
    }
}

// Called by the filter after each page of the range. It passes the finished page to the sink, then
// prepares the bitmap for the next one; runRange picks up what it leaves in the state.
int32_t onPageDone(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                   KernelBitmap** nextBitmap) {
    auto& state = *static_cast<RangeState*>(range->pageDoneData);
    if (pageResult != kResultOk.code()) {
        // Kept for the Error that runRange throws; it stays 0 when the load fails without a page
        // being reported here.
        state.failedPage = page;
        return pageResult;
    }
    // No exception may cross the filter: it is kept and thrown again once
    // fltLoadRange has returned.
    try {
        // The sink must see the page before fitBitmap runs, which may free these pixels. For a
        // range of 2 to 4, pages 2 and 3 are followed by a refit; after page 4 the bitmap is left
        // as it is, which render relies on.
        state.sink->pageRendered(page, *state.bitmap);
        // A range to the program's end may have a next page whatever the
        // comments said.
        if (range->lastPage == PDFFILTER_RANGE_TO_PROGRAM_END || page < range->lastPage) {
            // The filter has described the next page in the FileInfo.
            state.sink->pageDescribed(pageInfoOf(*state.info));
            fitBitmap(*state.bitmap, *state.info, state.xResolution, state.yResolution);
            *nextBitmap = state.bitmap->record();
        }
    } catch (...) {
        state.thrown = std::current_exception();
        return codeOf(state.thrown);
    }
    return kResultOk.code();
}

// Loads pages first to last through one bitmap: describes the first page, fits the bitmap to it,
// then lets fltLoadRange call onPageDone for each page. Returns the number of pages delivered, or
// throws.
int32_t runRange(const Document& document, int32_t first, int32_t last, const LoadOptions& options,
                 PageSink& sink, Bitmap& bitmap) {
    FileInfo info{};
    if (const int32_t described = document.describeInto(first, options, info);
        described != kResultOk.code()) {
        throw Error(described, described == kResultCannotOpen.code() ? "kernelFileOpen" : "fltInfo",
                    {}, first);
    }
    // The sink hears of the first page here and of later ones from onPageDone, each time before
    // the bitmap is fitted.
    sink.pageDescribed(pageInfoOf(info));
    fitBitmap(bitmap, info, options.xResolution, options.yResolution);
    FileOptions fileOptions{};
    fileOptions.pageNumber = first;
    LoadRequest load{};
    load.fileName = document.fileName().c_str();
    load.bitmap = bitmap.record();
    load.fileInfo = &info;
    load.fileOptions = &fileOptions;
    kernelFillLoadServices(&load);
    fillRenderOptions(&load.options, options);
    // The state and the requests live on this stack frame and are reached by pointer, which holds
    // because the callback runs only inside fltLoadRange.
    RangeState state{&sink, &info, &bitmap, options.xResolution, options.yResolution, {}};
    LoadRangeRequest range{};
    range.size = sizeof range;
    range.load = &load;
    range.firstPage = first;
    range.lastPage = last;
    range.pageDone = onPageDone;
    range.pageDoneData = &state;
    const int32_t loaded = fltLoadRange(&range);
    std::memset(load.options.password, 0, sizeof load.options.password);
    // Checked before the result code, since that code only stands in for the exception and would
    // hide its type and message.
    if (state.thrown) {
        std::rethrow_exception(state.thrown);
    }
    if (loaded != kResultOk.code()) {
        throw Error(loaded, "fltLoadRange", lastInterpreterMessage(), state.failedPage);
    }
    return range.pagesDelivered;
}

} // namespace

// Copies the fields by value, so a sink may keep the result although the filter reuses the
// FileInfo for the next page.
PageInfo pageInfoOf(const FileInfo& info) {
    PageInfo page;
    page.format = info.format;
    page.pageNumber = info.pageNumber;
    page.totalPages = info.totalPages;
    page.width = info.width;
    page.height = info.height;
    page.bitsPerPixel = info.bitsPerPixel;
    page.imageSize = info.imageSize;
    page.xResolution = info.xResolution;
    page.yResolution = info.yResolution;
    return page;
}

// Sets only the fields below, so callers pass a request that was zeroed first.
void fillRenderOptions(RenderOptions* request, const LoadOptions& options) {
    request->xResolution = options.xResolution;
    request->yResolution = options.yResolution;
    request->bitsPerPixel = options.bitsPerPixel;
    // The filter smooths only at 8 bits per pixel and more.
    request->textAlphaBits = options.antialias ? kAntialiasBits : 1;
    request->graphicsAlphaBits = options.antialias ? kAntialiasBits : 1;
    // Bit 4 keeps the interpreter from being asked for CIE-based colour.
    request->renderFlags = options.cieColor ? 0 : kRenderFlagNoCieColor;
    // The scan of the fonts folder is a part of every interpreter start
    // that grows with the fonts installed.
    request->noFontPath = options.fontPath ? 0 : 1;
    // Leaves room for the terminating zero. A longer password would be cut, but describeInto
    // refuses it before a load gets this far.
    const size_t length = std::min(options.password.size(), sizeof request->password - 1);
    std::memcpy(request->password, options.password.data(), length);
    request->password[length] = '\0';
}

// Tells whether the pixel rows fit the kernel's limit, each row rounded up to 32 bits. Example:
// 612 by 792 at 1 bit gives (612 + 31) / 32 = 20 words, or 80 bytes a row and 63360 in all.
bool fitsKernelBitmap(int64_t width, int64_t height, int32_t bitsPerPixel) {
    if (width > INT32_MAX || height > INT32_MAX) {
        return false;
    }
    return (width * bitsPerPixel + 31) / 32 * 4 * height <= kKernelMaxBitmapBytes;
}

// Gives a bare name a folder part: "a.pdf" becomes "./a.pdf", while "in/a.pdf" and "C:a.pdf" stay
// as they are.
std::string diskFileName(const std::string& name) {
    if (name.find_first_of("/:\\") != std::string::npos) {
        return name;
    }
    return "./" + name;
}

Document Document::open(const std::string& path) {
    return Document(diskFileName(path), nullptr);
}

Document Document::fromBytes(const void* data, size_t size) {
    auto spooled = std::make_shared<SpooledInput>();
    if (std::string message; !spooled->spoolBytes(data, size, &message)) {
        throw Error(kResultNoTemporaryCopy.code(), "spoolBytes", {}, 0, message);
    }
    // The name is copied out first: in a single call, spooled could be moved from before name()
    // was read.
    std::string name = spooled->name();
    return Document(std::move(name), std::move(spooled));
}

Document Document::fromStandardInput() {
    auto spooled = std::make_shared<SpooledInput>();
    if (std::string message; !spooled->spool(&message)) {
        throw Error(kResultNoTemporaryCopy.code(), "spool", {}, 0, message);
    }
    std::string name = spooled->name();
    return Document(std::move(name), std::move(spooled));
}

// Asks the filter about one page and reports failure by code instead of throwing, so that runRange
// and describe can each build their own Error.
int32_t Document::describeInto(int32_t page, const LoadOptions& options,
                               FileInfo& info) const noexcept {
    KernelFile file =
        KernelFile::open(fileName_.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        // Both callers recognise this code and name the file open, not fltInfo, as the call that
        // failed.
        return kResultCannotOpen.code();
    }
    // A password that does not fit with its terminating zero is refused, not cut to a different
    // one.
    if (options.password.size() >= sizeof(RenderOptions::password)) {
        return kResultInvalidRequest.code();
    }
    // Reset only after the checks, so an early refusal leaves the caller's record untouched.
    info = FileInfo{};
    FileOptions fileOptions{};
    fileOptions.pageNumber = page;
    FileInfoRequest request{};
    request.fileName = fileName_.c_str();
    request.fileHandle = file.handle();
    request.fileInfo = &info;
    request.fileOptions = &fileOptions;
    fillRenderOptions(&request.options, options);
    const int32_t result = fltInfo(&request);
    // The request held the password in the clear.
    std::memset(request.options.password, 0, sizeof request.options.password);
    return result;
}

PageInfo Document::describe(int32_t page, const LoadOptions& options) const {
    FileInfo info{};
    if (const int32_t described = describeInto(page, options, info);
        described != kResultOk.code()) {
        throw Error(described, described == kResultCannotOpen.code() ? "kernelFileOpen" : "fltInfo",
                    {}, page);
    }
    return pageInfoOf(info);
}

int32_t Document::format(const LoadOptions& options) const {
    // Works on a copy, so the password and other options still apply while the low resolution
    // keeps a large one from making the page too big to describe.
    LoadOptions points = options;
    points.xResolution = points.yResolution = kPointsResolution;
    return describe(1, points).format;
}

int32_t Document::pageCount(const LoadOptions& options) const {
    LoadOptions points = options;
    points.xResolution = points.yResolution = kPointsResolution;
    // Nothing is cached: each call opens the file and runs fltInfo again.
    return describe(1, points).totalPages;
}

bool Document::pageCountDeclared(const LoadOptions& options) const {
    // A PDF counts as declared without a scan. For other formats the file is opened again and its
    // comments are read.
    if (format(options) == kFormatPdf) {
        return true;
    }
    KernelFile file =
        KernelFile::open(fileName_.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        throw Error(kResultCannotOpen.code(), "kernelFileOpen");
    }
    const DscPageLayout layout = dscReadPageLayout(file.handle());
    // A declared count of 0 is treated as no declaration.
    return layout.scanned && layout.isDsc && layout.pagesDeclared >= 1;
}

int32_t Document::renderRange(int32_t first, int32_t last, const LoadOptions& options,
                              PageSink& sink) const {
    // One bitmap serves the whole range and ends with this call, so a sink that wants to keep a
    // page must copy it or move it out in pageRendered.
    Bitmap bitmap;
    return runRange(*this, first, last, options, sink, bitmap);
}

Bitmap Document::render(int32_t page, const LoadOptions& options) const {
    // The sink does nothing with the page: in a range of one page no refit follows, so the pixels
    // are still in bitmap when runRange returns.
    struct Kept : PageSink {
        void pageRendered(int32_t, Bitmap&) override {}
    } kept;
    Bitmap bitmap;
    (void)runRange(*this, page, page, options, kept, bitmap);
    return bitmap;
}

} // namespace host
