// SPDX-License-Identifier: AGPL-3.0-or-later
// Some pages of a PostScript document as a program of their own: the
// document's opening (header, prolog, setup), those pages' sections and its
// trailer, in a private temporary file (mkostemp in TMPDIR, its name
// removed at once, read through /dev/fd/N while the object lives; the
// descriptor is inherited by worker processes). Interpreting it paints
// only those pages, where the document's own program paints every page
// before them.
#pragma once

#include "host/document.h"
#include "host/render_page_sections.h"
#include "host/render_plan.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host {

class SelectedPages {
  public:
    // The program of pages (ascending, each within sections, the
    // document's), or null when
    // the file cannot be made or file information would not describe each
    // of its pages as the document's own page (size, medium, box).
    [[nodiscard]] static std::shared_ptr<const SelectedPages>
    make(const Document& document, const PageSections& sections, const std::vector<int32_t>& pages);
    ~SelectedPages();
    SelectedPages(const SelectedPages&) = delete;
    SelectedPages& operator=(const SelectedPages&) = delete;

    [[nodiscard]] const std::vector<int32_t>& pages() const noexcept { return pages_; }

    // Renders every page of the program in one range, as
    // Document::renderRange does; sink hears of each by the document's own
    // page number and count, and an Error names the document's page.
    int32_t render(const LoadOptions& options, PageSink& sink) const;

  private:
    SelectedPages(int descriptor, std::vector<int32_t> pages, int32_t documentPages);
    int descriptor_;
    std::vector<int32_t> pages_;
    int32_t documentPages_;
    Document program_;
};

// Gives the runs of shares that would interpret pages they do not write
// (runs that do not cover every page from the first) a program of their
// own pages, and marks them selected. The result holds, for each share,
// one entry a run: its program, or null for a run that keeps the whole
// document's program.
[[nodiscard]] std::vector<std::vector<std::shared_ptr<const SelectedPages>>>
selectRunPages(const Document& document, const PageSections& sections,
               std::vector<WorkerShare>& shares);

} // namespace host
