// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/render_page_sections.h"

#include "base/kernel_file.h"
#include "base/result.h"
#include "dsc/dsc_parser.h"
#include "dsc/dsc_scan.h"
#include "host/file_descriptors.h"
#include <pdffilter/kernel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace host {

namespace {

constexpr int32_t kPageOrderSpecial = 3;

struct DocumentRelease {
    void operator()(DscDocument* document) const { dscDestroy(document); }
};

// Whether a line of text begins with word.
bool hasLine(std::string_view text, std::string_view word) {
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') {
            return true;
        }
    }
    return false;
}

bool readExactly(int descriptor, uint32_t offset, size_t count, std::string* bytes) {
    bytes->resize(count);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(descriptor, bytes->data() + done, count - done,
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The page ranges of a whole-file parse, when its pages can be run alone.
std::optional<PageSections> sectionsOf(const DscDocument& parsed, const DscPageLayout& layout,
                                       uint64_t fileEnd) {
    // A DOS EPS file's offsets count from its PostScript part; the
    // interpreter is given the whole file with its binary parts.
    if (parsed.isDsc == 0 || parsed.dosEpsHeader != nullptr ||
        parsed.pageOrder == kPageOrderSpecial || parsed.documentDepth != 0) {
        return std::nullopt;
    }
    // A count that differs from the sections found means pages the
    // comments do not mark (or mark wrongly): only the whole program shows
    // which page is which.
    const uint32_t count = parsed.pageCount;
    if (count < 2 || layout.pagesDeclared < 0 ||
        count != static_cast<uint32_t>(layout.pagesDeclared) || !layout.pagesRead ||
        layout.pages.size() != count) {
        return std::nullopt;
    }
    if (parsed.beginTrailer == 0 || parsed.pages[count - 1].end != parsed.beginTrailer ||
        fileEnd < parsed.beginTrailer || fileEnd > UINT32_MAX) {
        return std::nullopt;
    }
    PageSections sections;
    for (uint32_t i = 0; i < count; ++i) {
        const DscPage& page = parsed.pages[i];
        const uint32_t expectedBegin = i == 0 ? page.begin : parsed.pages[i - 1].end;
        if (page.begin == 0 || page.begin != expectedBegin || page.end <= page.begin) {
            return std::nullopt;
        }
        sections.pages.push_back(ByteRange{page.begin, page.end});
    }
    sections.closing = ByteRange{parsed.beginTrailer, static_cast<uint32_t>(fileEnd)};
    sections.layout = layout;
    return sections;
}

} // namespace

std::optional<PageSections> readPageSections(const Document& document) {
    KernelFile file =
        KernelFile::open(document.fileName().c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    const DscPageLayout layout = dscReadPageLayout(file.handle());
    if (!layout.scanned || !layout.isDsc || !layout.pagesRead) {
        return std::nullopt;
    }
    DscDocument* whole = nullptr;
    if (auto r = dscScanWholeFileInBlocksOf(file.handle(), kDscScanWholeFileBlockSize, &whole);
        !r.ok()) {
        return std::nullopt;
    }
    const std::unique_ptr<DscDocument, DocumentRelease> parsed(whole);
    const Descriptor bytes(::open(document.fileName().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (bytes.get() < 0 || fstat(bytes.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::optional<PageSections> sections =
        sectionsOf(*parsed, layout, static_cast<uint64_t>(status.st_size));
    if (!sections ||
        !readExactly(bytes.get(), 0, sections->pages.front().begin, &sections->opening)) {
        return std::nullopt;
    }
    // Without the end of the prolog or setup marked, what comes before the
    // first page is not known to be all a page needs.
    if (!hasLine(sections->opening, "%%EndProlog") && !hasLine(sections->opening, "%%EndSetup")) {
        return std::nullopt;
    }
    return sections;
}

} // namespace host
