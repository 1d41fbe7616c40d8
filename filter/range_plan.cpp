#include "filter/range_plan.h"

#include "base/kernel_file.h"
#include "filter/file_information.h"
#include "render/interpreter_arguments.h"
#include "render/load_inputs.h"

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

Result describePage(const LoadRequest* load, int32_t handle, int32_t page, FileInfo* info) {
    FileInfoRequest request{};
    request.fileName = load->fileName;
    request.fileHandle = handle;
    request.fileInfo = info;
    request.options = load->options;
    FileOptions options{};
    options.pageNumber = page;
    request.fileOptions = &options;
    if (kernelFileSeek(handle, 0, kKernelSeekStart) != 0) {
        return kResultReadFailed;
    }
    return fileInformation(&request);
}

Result measureDevice(const LoadRequest* load, const char* readableName, int32_t page,
                     int32_t bitsPerPixel, DeviceKey* key) {
    const RenderOptions& options = load->options;
    char password[sizeof options.password + 1] = {};
    std::memcpy(password, options.password, sizeof options.password);
    float width = 0, height = 0;
    if (auto r = Result(measurePdfPage(readableName, options.xResolution, options.yResolution, page,
                                       password[0] != '\0' ? password : nullptr, &width, &height));
        !r.ok()) {
        return r;
    }
    key->width = nearestInteger(width);
    key->height = nearestInteger(height);
    key->bitsPerPixel = bitsPerPixel;
    return kResultOk;
}

} // namespace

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

Result planRange(const LoadRequest* load, int32_t firstPage, int32_t lastPage, RangePlan* plan) {
    plan->firstPage = firstPage;
    plan->pages.assign(static_cast<size_t>(lastPage - firstPage + 1), *load->fileInfo);
    plan->runs.clear();
    plan->pages[0].pageNumber = firstPage;
    const bool pdf = load->fileInfo->format == kFormatPdf;
    if (!pdf) {
        // One program, one device: the size of the bitmap of the first page.
        for (int32_t page = firstPage; page <= lastPage; ++page) {
            plan->pages[static_cast<size_t>(page - firstPage)].pageNumber = page;
        }
        plan->runs.push_back(RangeRun{firstPage, lastPage});
        return kResultOk;
    }
    KernelFile file = KernelFile::open(load->fileName, kKernelOpenReadOnly, kKernelPermissionRead);
    if (!file.isOpen()) {
        return kResultCannotOpen;
    }
    PreparedInput input;
    if (auto r = Result(prepareLoadInput(load->fileName, &input)); !r.ok()) {
        return r;
    }
    DeviceKey runKey;
    for (int32_t page = firstPage; page <= lastPage; ++page) {
        FileInfo& info = plan->pages[static_cast<size_t>(page - firstPage)];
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
