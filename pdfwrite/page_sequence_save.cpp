// SPDX-License-Identifier: AGPL-3.0-or-later
#include "pdfwrite/page_sequence_save.h"

#include "base/result.h"
#include "pdfwrite/coded/coded_picture.h"
#include "pdfwrite/format_check.h"
#include "pdfwrite/new_file_writer.h"
#include "pdfwrite/page_group_writer.h"
#include "pdfwrite/save_context.h"
#include "pdfwrite/save_driver.h"
#include "pdfwrite/update/update_lock.h"
#include <pdffilter/coded_save.h>
#include <pdffilter/kernel_services.h>

#include <cstdint>

namespace {

// One page from the host's openPage to its closePage. The page's row
// services are finished before the host hears that the filter is done with
// it, on every way out.
class OpenedPage {
  public:
    OpenedPage(SaveContext& context, const PageSequence& pages, uint32_t index)
        : context_(context), pages_(pages), index_(index) {}
    ~OpenedPage() { close(); }
    OpenedPage(const OpenedPage&) = delete;
    OpenedPage& operator=(const OpenedPage&) = delete;

    [[nodiscard]] Result open(bool codedRefused) {
        request_ = nullptr;
        coded_ = nullptr;
        const Result result = Result::fromCode(
            pages_.openPage(pages_.host, index_, codedRefused ? 1 : 0, &request_, &coded_));
        open_ = result.ok();
        return result;
    }

    void close() {
        if (!open_) {
            return;
        }
        context_.finishRowServices();
        context_.request = nullptr;
        context_.inputs.coded = nullptr;
        open_ = false;
        if (pages_.closePage != nullptr) {
            pages_.closePage(pages_.host, index_);
        }
    }

    [[nodiscard]] SaveRequest* request() const { return request_; }
    [[nodiscard]] const CodedImage* coded() const { return coded_; }

  private:
    SaveContext& context_;
    const PageSequence& pages_;
    uint32_t index_;
    bool open_ = false;
    SaveRequest* request_ = nullptr;
    const CodedImage* coded_ = nullptr;
};

// The opened page becomes the context's page: its inputs checked as fltSave
// (or fltSaveCoded) checks them, its rows prepared.
Result takePage(SaveContext& context, const OpenedPage& page, const SaveLimits& limits,
                CodedPicture& coded) {
    SaveRequest* request = page.request();
    if (request == nullptr) {
        return kResultInvalidRequest;
    }
    SaveInputs inputs;
    inputs.fileSizeLimit = limits.maxFileBytes;
    if (page.coded() != nullptr) {
        if (auto r = readCodedImage(*request, page.coded(), coded); !r.ok()) return r;
        inputs.coded = &coded;
    }
    if (auto r = checkSaveFormat(*request, inputs); !r.ok()) return r;
    context.request = request;
    context.inputs = inputs;
    return preparePage(context);
}

Result writePage(SaveContext& context, const PageSequence& pages, uint32_t index,
                 const SaveLimits& limits) {
    OpenedPage page(context, pages, index);
    CodedPicture coded;
    if (auto r = page.open(false); !r.ok()) return r;
    Result taken = takePage(context, page, limits, coded);
    if (taken == kResultNotOurFormat && page.coded() != nullptr) {
        // A coded image the page cannot carry as it is: the host gives its
        // pixels instead, once.
        page.close();
        if (auto r = page.open(true); !r.ok()) return r;
        taken = takePage(context, page, limits, coded);
    }
    if (!taken.ok()) {
        return taken;
    }
    // The image names run on with the pages, as appends name them.
    context.imageIndex = static_cast<int32_t>(index) + 1;
    return writePageGroup(context, newFileGroup(context, static_cast<int32_t>(index)));
}

} // namespace

Result savePageSequence(const SaveRequest* file, PageSequence* pages, const SaveLimits& limits) {
    if (pages == nullptr || pages->size < sizeof(PageSequence)) {
        return kResultInvalidRequest;
    }
    pages->failedPage = -1;
    if (file == nullptr || file->fileName == nullptr || pages->openPage == nullptr ||
        pages->pageCount < 1 || pages->pageCount > static_cast<uint32_t>(maxNewFilePages())) {
        return kResultInvalidRequest;
    }
    // The same lock as a save of one page holds; it outlives the context.
    UpdateLock lock;
    if (auto r = lock.acquire(file->fileName, threadUpdateWait()); !r.ok()) return r;
    SaveInputs fileInputs;
    fileInputs.fileSizeLimit = limits.maxFileBytes;
    SaveContext context(nullptr, fileInputs);
    if (auto r = createNewTarget(context, file->fileName, savePasswordsOf(*file)); !r.ok())
        return r;
    if (kernelFileSeek(context.file.handle(), 0, kKernelSeekStart) != 0) {
        return kResultWriteFailed;
    }
    const auto pageCount = static_cast<int32_t>(pages->pageCount);
    if (auto r = writeNewFileHead(context, pageCount); !r.ok()) return r;
    for (uint32_t index = 0; index < pages->pageCount; ++index) {
        if (auto r = writePage(context, *pages, index, limits); !r.ok()) {
            pages->failedPage = static_cast<int32_t>(index);
            return r;
        }
    }
    if (auto r = writeNewFileTail(context, pageCount); !r.ok()) return r;
    return finishNewFile(context);
}
