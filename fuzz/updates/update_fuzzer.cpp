// SPDX-License-Identifier: AGPL-3.0-or-later
// Mutated own files through page deletion and through saves that append,
// insert or replace a page: nothing may crash, a refused file must stay
// byte for byte as it was, and an accepted one must carry a length stamp
// equal to its length and a page tree one page longer (append, insert),
// one shorter (deletion) or as long (replace) as before; no kernel block
// or handle is left behind.
//
// Input: one operation byte (fuzz/support/update_operation.h), then the
// file.
#include "fuzz/support/fuzz_files.h"
#include "fuzz/support/own_files.h"
#include "fuzz/support/update_operation.h"
#include "kernel/row_services.h"
#include "kernel/test_hooks.h"
#include "pdfwrite/update/own_file_readers.h"
#include "pdfwrite/update/page_deletion.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/records.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string scratchPath() {
    static const std::string path = "/tmp/update-fuzzer-" + std::to_string(getpid()) + ".pdf";
    return path;
}

int32_t stampOf(const std::string& path) {
    const int32_t handle = kernelFileOpen(path.c_str(), kKernelOpenReadOnly, kKernelPermissionRead);
    if (handle < 0) {
        return 0;
    }
    const Result result = checkLengthStamp(handle);
    kernelFileClose(handle);
    return result.code();
}

int32_t deleteFrom(const std::string& path, int32_t page) {
    DeleteRequest request{path.c_str(), page};
    return fltDeletePage(&request);
}

int32_t saveInto(const std::string& path, const fuzzsupport::UpdateOperation& update) {
    KernelBitmap bitmap{};
    if (kernelBitmapCreate(&bitmap, 5, 3, 1, 1) != 1) {
        return 0;
    }
    FileOptions options{};
    options.pageNumber = update.pageNumber;
    options.flags = update.flags;
    auto request = std::make_unique<SaveRequest>();
    std::memset(request.get(), 0, sizeof(SaveRequest));
    request->fileName = path.c_str();
    request->bitmap = &bitmap;
    request->format = 146;
    request->bitsPerPixel = 1;
    request->saveOptions = &options;
    std::strcpy(request->ownerPassword, update.ownerPassword);
    kernelFillRowServices(request.get());
    const int32_t result = fltSave(request.get());
    kernelBitmapFree(&bitmap);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) {
        return 0;
    }
    const std::string path = scratchPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const int32_t pagesBefore = fuzzsupport::ownFilePageCount(path);
    const fuzzsupport::UpdateOperation update = fuzzsupport::updateOperationOf(data[0]);
    const int32_t result =
        update.deletion ? deleteFrom(path, update.deletedPage) : saveInto(path, update);
    const int32_t change = update.pageChange;
    const std::vector<uint8_t> after = fuzzsupport::readBytes(path);
    if (result < 1 &&
        (after.size() != size - 1 || std::memcmp(after.data(), data + 1, size - 1) != 0)) {
        std::fprintf(stderr, "refused file changed (result %d)\n", result);
        std::abort();
    }
    if (result >= 1) {
        if (stampOf(path) != 1) {
            std::fprintf(stderr, "accepted file without a valid stamp\n");
            std::abort();
        }
        const int32_t pagesAfter = fuzzsupport::ownFilePageCount(path);
        if (pagesBefore < 1 || pagesAfter != pagesBefore + change) {
            std::fprintf(stderr, "page count %d after %d (change %d)\n", pagesAfter, pagesBefore,
                         change);
            std::abort();
        }
    }
    // Every block and handle of the call is released on every way out.
    if (kernelLiveBlocks() != 0 || kernelOpenHandles() != 0) {
        std::fprintf(stderr, "%lld blocks and %lld handles left\n",
                     static_cast<long long>(kernelLiveBlocks()),
                     static_cast<long long>(kernelOpenHandles()));
        std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
