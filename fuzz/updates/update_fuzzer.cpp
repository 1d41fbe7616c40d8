// Mutated own files through page deletion: nothing may crash, and a refused
// file must stay byte for byte as it was; an accepted one must carry a
// length stamp equal to its length.
#include "filter/kernel_services.h"
#include "filter/records.h"
#include "pdfwrite/own_file_readers.h"
#include "pdfwrite/page_deletion.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string scratchPath() {
    static const std::string path = "/tmp/update-fuzzer-" + std::to_string(getpid()) + ".pdf";
    return path;
}

std::vector<uint8_t> readBack(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) {
        return 0;
    }
    // The first byte picks the page to delete; the rest is the file.
    const int32_t page = static_cast<int8_t>(data[0]);
    const std::string path = scratchPath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const int32_t handle =
        kernelFileOpen(path.c_str(), kKernelOpenReadWrite, kKernelPermissionWrite);
    if (handle < 0) {
        return 0;
    }
    DeleteRequest request{path.c_str(), page};
    const int32_t result = deletePage(handle, &request, page);
    const int32_t stamp = result >= 1 ? checkLengthStamp(handle) : 1;
    kernelFileClose(handle);
    const std::vector<uint8_t> after = readBack(path);
    std::remove(path.c_str());
    if (result < 1 &&
        (after.size() != size - 1 || std::memcmp(after.data(), data + 1, size - 1) != 0)) {
        std::fprintf(stderr, "refused file changed (result %d)\n", result);
        std::abort();
    }
    if (result >= 1 && stamp != 1) {
        std::fprintf(stderr, "accepted file without a valid stamp\n");
        std::abort();
    }
    return 0;
}
