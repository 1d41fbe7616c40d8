// SPDX-License-Identifier: AGPL-3.0-or-later
#include "filter/range_plan.h"

#include "base/kernel_file.h"
#include "dsc/dsc_page_layout.h"
#include "filter/file_information.h"
#include "filter/file_information_postscript.h"
#include "filter/file_information_sizes.h"
#include "render/interpreter_arguments.h"
#include "render/load_inputs.h"
#include "render/postscript_placement.h"
#include "render/range_load.h"

#include <algorithm>
#include <cstring>

namespace {

// What decides the interpreter's device for a PDF page: the media box in
// pixels (as the load measures it) and the depth of the page's rows.
struct DeviceKey {
    int64_t width = 0;
    int64_t height = 0;
    int32_t bitsPerPixel = 0;
    [[nodiscard]] bool operator==(const DeviceKey&) const = default;
};

// Fills info for one page by running fileInformation on a handle the caller keeps open. The page
// number travels in a local FileOptions, so the host's own fileOptions is left alone while
// planning.
Result describePage(const LoadRequest* load, int32_t handle, int32_t page, FileInfo* info) {
    FileInfoRequest request{};
    request.fileName = load->fileName;
    request.fileHandle = handle;
    request.fileInfo = info;
    request.options = load->options;
    FileOptions options{};
    options.pageNumber = page;
    request.fileOptions = &options;
    // One handle serves the whole range, so each description has to start from byte 0 again, not
    // from where the previous one stopped reading.
    if (kernelFileSeek(handle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    return fileInformation(&request);
}

// Builds the key that tells planRange whether a page may join the current run. Only the size is
// measured here; the depth comes from the page's description. key is written only on success.
Result measureDevice(const LoadRequest* load, const char* readableName, int32_t page,
                     int32_t bitsPerPixel, DeviceKey* key) {
    const RenderOptions& options = load->options;
    // One byte longer than the field and zeroed, so the copy is terminated even when the password
    // fills the whole field.
    char password[sizeof options.password + 1] = {};
    std::memcpy(password, options.password, sizeof options.password);
    float width = 0, height = 0;
    if (auto r = Result(measurePdfPage(readableName, options.xResolution, options.yResolution, page,
                                       password[0] != '\0' ? password : nullptr, &width, &height));
        !r.ok()) {
        return r;
    }
    // Rounded to whole pixels, so that pages are compared by integer size and not by
    // floating-point values.
    key->width = nearestInteger(width);
    key->height = nearestInteger(height);
    key->bitsPerPixel = bitsPerPixel;
    return kResultOk;
}

// What decides the device and the page procedures of a PostScript page:
// its pixel size and its placement.
struct PostScriptKey {
    int32_t width = 0;
    int32_t height = 0;
    PostScriptPlacement placement;
    [[nodiscard]] bool operator==(const PostScriptKey&) const = default;
};

// page of a PostScript document whose comments gave layout, described from
// the first page's description as fltInfo would describe it.
Result describePostScriptPage(const LoadRequest* load, const DscPageLayout& layout, int32_t page,
                              FileInfo* info, PostScriptKey* key) {
    if (auto r =
            measurePostScriptPage(layout, page, info->format == kFormatEps, load->options, info);
        !r.ok())
        return r;
    // The size is held in 64 bits and a negative one refuses the page before the value is narrowed
    // to the 32-bit field.
    const int64_t size = imageSizeOf(info->width, info->height, info->bitsPerPixel);
    if (size < 0) {
        return kResultInvalidRequest;
    }
    info->imageSize = static_cast<int32_t>(size);
    // A page past the known count raises it: page 7 of a document described with 5 pages reports 7
    // in total.
    info->totalPages = std::max(info->totalPages, page);
    info->pageNumber = page;
    const bool fixedMedia = (load->options.renderFlags & kRenderFlagFixedMedia) != 0;
    key->width = info->width;
    key->height = info->height;
    key->placement = placementOfLayout(dscLayoutOfPage(layout, page), fixedMedia, info->format);
    return kResultOk;
}

// Runs of pages of one size and place; a range to the program's end ends
// with a run that takes every page after those the comments describe.
Result planPostScript(const LoadRequest* load, int32_t firstPage, int32_t lastPage,
                      RangePlan* plan) {
    KernelFile file = KernelFile::open(load->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotOpen;
    }
    const DscPageLayout layout = dscReadPageLayout(file.handle());
    const bool open = lastPage == kRangeToProgramEnd;
    // The larger of the declared count and the pages listed, but at least 1: 3 declared with 5
    // listed gives 5, and comments that give neither count as one page.
    const int32_t described =
        std::max({layout.pagesDeclared, static_cast<int32_t>(layout.pages.size()), 1});
    // An open range that starts past the described pages still gets one entry: firstPage 8 with 5
    // described gives lastKnown 8. The loop below therefore runs at least once, and runs.back()
    // exists when the open end is settled.
    const int32_t lastKnown = open ? std::max(firstPage, described) : lastPage;
    plan->pages.assign(static_cast<size_t>(lastKnown - firstPage + 1), *load->fileInfo);
    // Pages beyond the comments have the document's own size.
    DscPageLayout document = layout;
    // With its page list emptied, this copy leaves only document-wide values to measure by.
    document.pages.clear();
    PostScriptKey runKey;
    for (int32_t page = firstPage; page <= lastKnown; ++page) {
        FileInfo& info = plan->pages[static_cast<size_t>(page - firstPage)];
        PostScriptKey key;
        if (auto r = describePostScriptPage(load, page <= described ? layout : document, page,
                                            &info, &key);
            !r.ok())
            return r;
        if (page == firstPage) {
            // The host sized the first bitmap by its own description.
            info = *load->fileInfo;
            info.pageNumber = page;
            // The key takes the host's size as well but keeps the placement worked out above. A
            // second page whose measured size differs from the host's bitmap thus starts a run of
            // its own.
            key.width = info.width;
            key.height = info.height;
        }
        // Only neighbours are merged, since runs stay in page order: pages 1 to 4 with keys A, A,
        // B, A give the runs 1-2, 3-3 and 4-4.
        if (page == firstPage || !(key == runKey)) {
            plan->runs.push_back(RangeRun{page, page});
            runKey = key;
        } else {
            plan->runs.back().lastPage = page;
        }
    }
    if (open) {
        // Described as the page just after lastKnown, this becomes the template from which
        // RangePlan::page answers for every page beyond the list.
        plan->later = *load->fileInfo;
        PostScriptKey key;
        if (auto r = describePostScriptPage(load, document, lastKnown + 1, &plan->later, &key);
            !r.ok())
            return r;
        // With pages 1 to 5 known and in one run, a matching key stretches that run to the
        // program's end; a different one adds a run from page 6 onwards.
        if (key == runKey) {
            plan->runs.back().lastPage = kRangeToProgramEnd;
        } else {
            plan->runs.push_back(RangeRun{lastKnown + 1, kRangeToProgramEnd});
        }
    }
    return kResultOk;
}

} // namespace

FileInfo RangePlan::page(int32_t number) const {
    // Widened to 64 bits so the subtraction cannot overflow. With firstPage 3, page 5 is at index
    // 2.
    const int64_t index = int64_t{number} - firstPage;
    if (index >= 0 && index < static_cast<int64_t>(pages.size())) {
        return pages[static_cast<size_t>(index)];
    }
    // Beyond the list only the numbers differ from page to page: page 12 with a template total of
    // 6 reports 12 as both number and total.
    FileInfo info = later;
    info.pageNumber = number;
    info.totalPages = std::max(info.totalPages, number);
    return info;
}

// Copied field by field so that the rest of the host's record, infoFlags for one, keeps its
// values.
void copyPageDescription(const FileInfo& description, FileInfo* info) {
    info->format = description.format;
    info->width = description.width;
    info->height = description.height;
    info->bitsPerPixel = description.bitsPerPixel;
    info->imageSize = description.imageSize;
    info->word40 = description.word40;
    info->pageNumber = description.pageNumber;
    info->totalPages = description.totalPages;
    info->xResolution = description.xResolution;
    info->yResolution = description.yResolution;
}

// For a PDF, describes each page through one open handle, measures it under the prepared input's
// name and extends or starts a run by its key. lastPage must not be below firstPage, as the
// difference sizes the page list. A failure returns at once and leaves the plan partly filled, so
// use it only after success.
Result planRange(const LoadRequest* load, int32_t firstPage, int32_t lastPage, RangePlan* plan) {
    plan->firstPage = firstPage;
    plan->runs.clear();
    if (load->fileInfo->format != kFormatPdf) {
        return planPostScript(load, firstPage, lastPage, plan);
    }
    plan->pages.assign(static_cast<size_t>(lastPage - firstPage + 1), *load->fileInfo);
    plan->pages[0].pageNumber = firstPage;
    KernelFile file = KernelFile::open(load->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotOpen;
    }
    // Declared outside the loop because every measurement reads the file under its name.
    PreparedInput input;
    if (auto r = Result(prepareLoadInput(load->fileName, &input)); !r.ok()) {
        return r;
    }
    DeviceKey runKey;
    for (int32_t page = firstPage; page <= lastPage; ++page) {
        FileInfo& info = plan->pages[static_cast<size_t>(page - firstPage)];
        // The first page keeps the request's description and is only measured, with the depth
        // given there.
        if (page > firstPage) {
            if (auto r = describePage(load, file.handle(), page, &info); !r.ok()) {
                return r;
            }
        }
        DeviceKey key;
        if (auto r = measureDevice(load, input.name(), page, info.bitsPerPixel, &key); !r.ok()) {
            return r;
        }
        if (page == firstPage || !(key == runKey)) {
            plan->runs.push_back(RangeRun{page, page});
            runKey = key;
        } else {
            plan->runs.back().lastPage = page;
        }
    }
    return kResultOk;
}
