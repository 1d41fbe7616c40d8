// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/render_selected_pages.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "host/error.h"
#include "host/file_descriptors.h"
#include <pdffilter/kernel.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace host {

namespace {

// What file information sizes and places a page by.
bool sameLayout(const DscPageLayout& a, const DscPageLayout& b) {
    const auto sameBox = [](const DscBoundingBox& x, const DscBoundingBox& y) {
        return x.llx == y.llx && x.lly == y.lly && x.urx == y.urx && x.ury == y.ury &&
               x.exactWidth == y.exactWidth && x.exactHeight == y.exactHeight;
    };
    // Box and media values are compared only when present; the flags are compared first, so a's
    // flag speaks for both sides.
    return a.scanned == b.scanned && a.isDsc == b.isDsc && a.pagesDeclared == b.pagesDeclared &&
           a.hasBoundingBox == b.hasBoundingBox && (!a.hasBoundingBox || sameBox(a.box, b.box)) &&
           a.hasMedia == b.hasMedia &&
           (!a.hasMedia || (a.mediaWidth == b.mediaWidth && a.mediaHeight == b.mediaHeight));
}

// Copies [range.begin, range.end) of source to target.
bool copyRange(int source, int target, const ByteRange& range) {
    // The buffer holds at most 64 KiB, so a large page section is copied in pieces; a shorter
    // range gets a buffer of its own size.
    std::string piece(std::min<size_t>(range.end - range.begin, size_t{1} << 16), '\0');
    for (uint32_t at = range.begin; at < range.end;) {
        const size_t want = std::min<size_t>(piece.size(), range.end - at);
        const ssize_t n = pread(source, piece.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Reading 0 bytes before range.end means the file is now shorter than when its sections
        // were found, which counts as a failure. A short read is fine: the loop goes on from where
        // it stopped.
        if (n <= 0 || !writeAll(target, piece.data(), static_cast<size_t>(n))) {
            return false;
        }
        at += static_cast<uint32_t>(n);
    }
    return true;
}

// The document's program cut down to pages; false when a read or write
// fails.
bool writeProgram(const Document& document, const PageSections& sections,
                  const std::vector<int32_t>& pages, int target) {
    struct Source {
        int descriptor;
        ~Source() {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
    } const source{::open(document.fileName().c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.descriptor < 0) {
        return false;
    }
    // The opening is already in memory, while the page sections and the trailer are read from the
    // document again. The first failed write or read ends the copying.
    bool written = writeAll(target, sections.opening.data(), sections.opening.size());
    for (size_t i = 0; written && i < pages.size(); ++i) {
        // Page numbers count from 1 and sections from 0. SelectedPages::make has checked that the
        // numbers lie within the sections.
        written =
            copyRange(source.descriptor, target, sections.pages[static_cast<size_t>(pages[i] - 1)]);
    }
    return written && copyRange(source.descriptor, target, sections.closing);
}

// Whether file information describes page k of the program as the
// document's page pages[k - 1].
bool describedAlike(const std::string& program, const PageSections& sections,
                    const std::vector<int32_t>& pages) {
    KernelFile file = KernelFile::open(program.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return false;
    }
    const DscPageLayout layout = dscReadPageLayout(file.handle());
    // With pages 3 and 7, the program's page 1 must be described like the document's page 3, and
    // its page 2 like page 7. One difference rejects the program, since that page could otherwise
    // come out at another size or position.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!sameLayout(dscLayoutOfPage(layout, static_cast<int32_t>(i + 1)),
                        dscLayoutOfPage(sections.layout, pages[i]))) {
            return false;
        }
    }
    return true;
}

// Passes the program's pages on by the document's numbers.
class DocumentNumbering : public PageSink {
  public:
    // The sink and the page list are kept by reference, so both must outlive this object; render
    // creates it on its stack for a single call.
    DocumentNumbering(PageSink& sink, const std::vector<int32_t>& pages, int32_t documentPages)
        : sink_(sink), pages_(pages), documentPages_(documentPages) {}

    // With pages 3 and 7, program page 2 gives 7. A number outside the program's pages comes back
    // unchanged.
    [[nodiscard]] int32_t pageOf(int32_t programPage) const {
        return programPage >= 1 && static_cast<size_t>(programPage) <= pages_.size()
                   ? pages_[static_cast<size_t>(programPage - 1)]
                   : programPage;
    }
    void pageDescribed(const PageInfo& info) override {
        PageInfo page = info;
        page.pageNumber = pageOf(info.pageNumber);
        // The program holds only the selected pages, so its own total would be too small for the
        // sink.
        page.totalPages = documentPages_;
        sink_.pageDescribed(page);
    }
    void pageRendered(int32_t page, Bitmap& bitmap) override {
        sink_.pageRendered(pageOf(page), bitmap);
    }

  private:
    PageSink& sink_;
    const std::vector<int32_t>& pages_;
    int32_t documentPages_;
};

// Whether a run of share renders pages it does not write.
bool skipsPages(const WorkerShare& share, const PageRun& run) {
    const auto first = std::lower_bound(share.pages.begin(), share.pages.end(), run.first);
    const auto last = std::upper_bound(share.pages.begin(), share.pages.end(), run.last);
    // Nothing is skipped only when the run starts at page 1 and the list holds as many pages up to
    // run.last as that number. Run 1 to 3 with pages 1, 2, 3 skips none; run 1 to 5 with pages 1,
    // 2, 5 holds 3 of 5. A run starting later skips at least page 1, which the interpreter has to
    // pass through.
    return run.first != 1 || last - first != run.last;
}

} // namespace

// Takes over the descriptor, which the destructor closes. The program is opened by its /dev/fd
// path because make has already removed the file's name, so the descriptor must stay open as long
// as the program is used.
SelectedPages::SelectedPages(int descriptor, std::vector<int32_t> pages, int32_t documentPages)
    : descriptor_(descriptor), pages_(std::move(pages)), documentPages_(documentPages),
      program_(Document::open("/dev/fd/" + std::to_string(descriptor))) {}

SelectedPages::~SelectedPages() {
    close(descriptor_);
}

std::shared_ptr<const SelectedPages> SelectedPages::make(const Document& document,
                                                         const PageSections& sections,
                                                         const std::vector<int32_t>& pages) {
    // The search finds a neighbour pair that does not rise, so duplicates are refused as well as
    // disorder. In a strictly ascending list, checking the first and last page is enough to bound
    // the others.
    if (pages.empty() ||
        std::adjacent_find(pages.begin(), pages.end(), std::greater_equal<>()) != pages.end() ||
        pages.front() < 1 || static_cast<size_t>(pages.back()) > sections.pages.size()) {
        return nullptr;
    }
    std::string pattern = temporaryFolder() + "/pdffilter-pages-XXXXXX";
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (descriptor < 0) {
        return nullptr;
    }
    // Without a name the file cannot be left behind, even if the process is killed; its storage
    // lasts as long as it is held open.
    unlink(pattern.c_str());
    std::shared_ptr<const SelectedPages> selected;
    try {
        selected.reset(
            new SelectedPages(descriptor, pages, static_cast<int32_t>(sections.pages.size())));
    } catch (...) {
        close(descriptor);
        throw;
    }
    // The file must be complete before its layout is read back. By now selected owns the
    // descriptor, so returning null on failure also closes it.
    if (!writeProgram(document, sections, pages, descriptor) ||
        !describedAlike(selected->program_.fileName(), sections, pages)) {
        return nullptr;
    }
    return selected;
}

int32_t SelectedPages::render(const LoadOptions& options, PageSink& sink) const {
    DocumentNumbering numbering(sink, pages_, documentPages_);
    try {
        // The program's pages are numbered from 1 without gaps, so the whole of it is one range;
        // numbering turns the numbers back on their way to the sink.
        return program_.renderRange(1, static_cast<int32_t>(pages_.size()), options, numbering);
    } catch (const Error& error) {
        // An error that names a page gets the document's number for it. Page 0 names none and goes
        // on to the message check below.
        if (error.page() != 0) {
            throw Error(error.code(), error.call(), error.interpreterMessage(),
                        numbering.pageOf(error.page()));
        }
        // The count of pages shown is the program's: the document's own
        // program would have shown every page up to the last one shown here.
        constexpr std::string_view kShowedOnly = "the program showed only ";
        const std::string& said = error.interpreterMessage();
        // This case is recognised by its result code and the start of its message; other errors
        // are passed on unchanged.
        if (error.code() != kResultDamaged.code() || said.rfind(kShowedOnly, 0) != 0) {
            throw;
        }
        const int32_t shown = std::atoi(said.c_str() + kShowedOnly.size());
        // For pages 3, 7 and 9, 2 pages shown become "only 7 pages". With none shown, the count is
        // the one before the first selected page, here 2.
        const int32_t upTo = shown >= 1 ? numbering.pageOf(shown) : pages_.front() - 1;
        throw Error(error.code(), error.call(),
                    std::string(kShowedOnly) + std::to_string(upTo) +
                        (upTo == 1 ? " page\n" : " pages\n"));
    }
}

// The result runs parallel to shares and their runs: entry [s][r] is the program for run r of
// share s, or null when that run is rendered from the document itself. The selected flags in
// shares are set to match.
std::vector<std::vector<std::shared_ptr<const SelectedPages>>>
selectRunPages(const Document& document, const PageSections& sections,
               std::vector<WorkerShare>& shares) {
    std::vector<std::vector<std::shared_ptr<const SelectedPages>>> programs;
    for (WorkerShare& share : shares) {
        std::vector<std::shared_ptr<const SelectedPages>>& ofShare = programs.emplace_back();
        for (PageRun& run : share.runs) {
            std::shared_ptr<const SelectedPages> program;
            if (skipsPages(share, run)) {
                std::vector<int32_t> pages;
                std::copy_if(
                    share.pages.begin(), share.pages.end(), std::back_inserter(pages),
                    [&run](int32_t page) { return page >= run.first && page <= run.last; });
                // A null result is no error here: the run stays unselected and is interpreted
                // through its gaps as planned.
                program = SelectedPages::make(document, sections, pages);
            }
            // pagesInterpreted reads this flag, so a run of pages 3 and 7 counts as 2 pages when
            // selected and as 7 otherwise.
            run.selected = program != nullptr;
            ofShare.push_back(std::move(program));
        }
    }
    return programs;
}

} // namespace host
