// SPDX-License-Identifier: AGPL-3.0-or-later
#include "kernel/load_services.h"

#include "base/result.h"
#include "kernel/test_hooks.h"
#include <pdffilter/kernel.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Stores the rows of a load into a bitmap and finds the interpreter's data folder.
// kernelFillLoadServices puts both functions into a request, whose loader then calls back once for
// each row. The one setting shared between calls is this stop row, set by kernelLoadStopAtRow; its
// default of -1 matches no row, as negative indices are refused before the comparison.
std::atomic<int32_t> gStopRow{-1};

constexpr const char kInterpreterDataFolder[] = "/usr/share/ghostscript";

// The newest release folder that holds a "Resource" folder.
std::string findInterpreterFolder() {
    std::error_code error;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator(kInterpreterDataFolder, error)) {
        const std::string candidate = entry.path().string();
        if (std::filesystem::is_directory(entry.path() / "Resource", error) && candidate > best) {
            best = candidate;
        }
    }
    return best;
}

} // namespace

extern "C" int32_t kernelLoadRowCallback(FileInfo*, KernelBitmap* bitmap, uint8_t* row, int32_t,
                                         int32_t rowIndex, int32_t rowCount, void*) {
    if (bitmap == nullptr || row == nullptr || rowCount != 1 || rowIndex < 0 ||
        rowIndex >= bitmap->height) {
        return kResultInvalidRequest.code();
    }
    // Rows arrive from the bottom up: in a bitmap 100 rows high, rowIndex 0 goes to row 99.
    uint8_t* target = kernelBitmapRowAt(bitmap, bitmap->height - 1 - rowIndex);
    if (target == nullptr) {
        return kResultInvalidRequest.code();
    }
    std::memcpy(target, row, static_cast<size_t>(bitmap->bytesPerLine));
    return rowIndex == gStopRow.load(std::memory_order_relaxed) ? kRowCallbackStop
                                                                : kResultOk.code();
}

extern "C" int32_t kernelGetResourceFolder(char* buffer, int32_t bufferSize) {
    if (buffer == nullptr || bufferSize < 1) {
        return 0;
    }
    buffer[0] = '\0';
    // Searched once, on the first call that gets here; the answer, even an empty one, is kept for
    // the life of the process.
    static const std::string folder = findInterpreterFolder();
    // The terminator needs room too: a path of 30 characters takes a buffer of 31.
    if (folder.empty() || folder.size() >= static_cast<size_t>(bufferSize)) {
        return 0;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
}

extern "C" void kernelFillLoadServices(LoadRequest* request) {
    request->rowCallback = kernelLoadRowCallback;
    request->rowCallbackData = nullptr;
    request->getResourceFolder = kernelGetResourceFolder;
}

extern "C" void kernelLoadStopAtRow(int32_t rowIndex) {
    gStopRow.store(rowIndex, std::memory_order_relaxed);
}
