// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter-load-worker: runs one load (fltLoad or fltLoadRange) for a
// host process that must be able to end it at any moment. The host started
// it with its end of the channel on descriptor 3 (base/load_worker_protocol.h);
// the worker renders into bitmaps of its own kernel and hands every row, palette
// and finished page back, so that the host's services see the load as if it
// ran in the host. It exits when the load is done or the channel closes.
#include "base/load_worker_protocol.h"
#include <pdffilter/kernel.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_limits.h>
#include <pdffilter/load_range.h>
#include <pdffilter/pdffilter.h>
#include <pdffilter/result_codes.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace loadworker;

bool readAll(void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        // One read may give fewer bytes than asked for, so the loop goes on until the record is
        // whole. 0 means that the host closed its end, which counts as failure; a size of 0
        // succeeds without reading.
        const ssize_t got = read(kChannelDescriptor, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool sendFrame(Frame kind, const void* first, size_t firstSize, const void* second = nullptr,
               size_t secondSize = 0) {
    return loadworker::sendFrame(kChannelDescriptor, kind, first, firstSize, second, secondSize);
}

// A frame of the expected kind with a payload of exactly size bytes.
bool receiveRecord(Frame kind, void* record, size_t size) {
    FrameHeader header{};
    // The payload is read only when kind and size match. After a mismatch it is still in the
    // channel and the next read would be out of step, so callers must give up on false.
    return readAll(&header, sizeof header) && header.kind == kind && header.bytes == size &&
           readAll(record, size);
}

bool receiveString(Frame kind, std::string* text) {
    FrameHeader header{};
    // The length is checked before the string is sized by it, which bounds the memory that a
    // header can ask for.
    if (!readAll(&header, sizeof header) || header.kind != kind ||
        header.bytes > kMaxPayloadBytes) {
        return false;
    }
    text->assign(header.bytes, '\0');
    return readAll(text->data(), text->size());
}

// The bitmaps the load renders into: the first like the host's, later ones
// whenever the host names a bitmap of another shape for the next page.
class Bitmaps {
  public:
    Bitmaps() = default;
    Bitmaps(const Bitmaps&) = delete;
    Bitmaps& operator=(const Bitmaps&) = delete;
    ~Bitmaps() {
        // kernelBitmapFree releases what kernelBitmapCreate gave; the record itself goes
        // afterwards with its unique_ptr.
        for (auto& bitmap : bitmaps_) {
            kernelBitmapFree(bitmap.get());
        }
    }

    [[nodiscard]] KernelBitmap* make(const BitmapShape& shape) {
        // Each record has its own allocation, so the pointers handed to the load stay valid when
        // the vector grows.
        auto bitmap = std::make_unique<KernelBitmap>();
        std::memset(bitmap.get(), 0, sizeof(KernelBitmap));
        // A bitmap that could not be created is never added to the list, so the destructor does
        // not free it.
        if (kernelBitmapCreate(bitmap.get(), shape.width, shape.height, shape.bitsPerPixel,
                               shape.rowOrder) < 1) {
            return nullptr;
        }
        bitmap->xResolution = shape.xResolution;
        bitmap->yResolution = shape.yResolution;
        bitmaps_.push_back(std::move(bitmap));
        // palettes_ runs parallel to bitmaps_. The palette a bitmap starts with counts as already
        // sent, so only a change by the load reaches the host.
        palettes_.push_back(currentPalette(bitmaps_.back().get()));
        return bitmaps_.back().get();
    }

    // Sends the bitmap's palette when the load changed it since it was last
    // sent; false when the channel failed.
    [[nodiscard]] bool sendChangedPalette(const KernelBitmap* bitmap) {
        for (size_t i = 0; i < bitmaps_.size(); ++i) {
            if (bitmaps_[i].get() != bitmap) {
                continue;
            }
            std::vector<uint8_t> now = currentPalette(bitmap);
            if (now == palettes_[i]) {
                return true;
            }
            palettes_[i] = now;
            // An entry is 4 bytes, so 1024 bytes make a count of 256.
            const Palette palette{static_cast<int32_t>(now.size() / 4)};
            return sendFrame(Frame::Palette, &palette, sizeof palette, now.data(), now.size());
        }
        return true;
    }

  private:
    static std::vector<uint8_t> currentPalette(const KernelBitmap* bitmap) {
        const uint8_t* entries = kernelBitmapPaletteEntries(bitmap);
        // A bitmap without a palette, or with a count outside 1 to 256, gives an empty list, which
        // compares equal to itself and sends nothing.
        if (entries == nullptr || bitmap->colorCount <= 0 || bitmap->colorCount > 256) {
            return {};
        }
        return {entries, entries + 4 * static_cast<size_t>(bitmap->colorCount)};
    }

    std::vector<std::unique_ptr<KernelBitmap>> bitmaps_;
    std::vector<std::vector<uint8_t>> palettes_;
};

struct Job {
    Request request{};
    std::string fileName;
    std::string resourceFolder;
    Bitmaps bitmaps;
    // Set by the callbacks when the host can no longer be reached, since the load's result alone
    // would not tell run() that.
    bool channelFailed = false;
};

// giveResourceFolder and handPage have no parameter that carries the job, so the callbacks find it
// here. run() sets it before the load starts.
Job* theJob = nullptr; // the program runs one load

int32_t giveResourceFolder(char* buffer, int32_t bufferSize) {
    const std::string& folder = theJob->resourceFolder;
    // The closing null needs room as well: a folder of 10 characters fits a buffer of 11 bytes,
    // not one of 10.
    if (bufferSize <= 0 || folder.size() >= static_cast<size_t>(bufferSize)) {
        return 0;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
}

int32_t handRow(FileInfo* fileInfo, KernelBitmap* bitmap, uint8_t* row, int32_t rowFlags,
                int32_t rowIndex, int32_t rowCount, void*) {
    Job& job = *theJob;
    // The palette goes ahead of the row, so that the host has the right colours when the row's
    // pixels arrive.
    if (!job.bitmaps.sendChangedPalette(bitmap)) {
        job.channelFailed = true;
        return PDFFILTER_RESULT_NO_MEMORY;
    }
    Row header{rowFlags, rowIndex, rowCount, *fileInfo};
    const size_t bytes = static_cast<size_t>(bitmap->bytesPerLine > 0 ? bitmap->bytesPerLine : 0);
    Answer answer{};
    // Waits for the host's answer after each row and returns it to the load, so the host's own row
    // callback value decides what the load does next.
    if (!sendFrame(Frame::Row, &header, sizeof header, row, bytes) ||
        !receiveRecord(Frame::Answer, &answer, sizeof answer)) {
        job.channelFailed = true;
        return PDFFILTER_RESULT_NO_MEMORY;
    }
    return answer.value;
}

int32_t handPage(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                 KernelBitmap** nextBitmap) {
    Job& job = *theJob;
    const LoadRequest* load = range->load;
    // The page number and file information travel along because the load works on the worker's
    // copies, which the host cannot see.
    PageDone done{page, pageResult,
                  load->fileOptions != nullptr ? load->fileOptions->pageNumber : 0,
                  *load->fileInfo};
    PageAnswer answer{};
    if (!sendFrame(Frame::PageDone, &done, sizeof done) ||
        !receiveRecord(Frame::PageAnswer, &answer, sizeof answer)) {
        job.channelFailed = true;
        return PDFFILTER_RESULT_NO_MEMORY;
    }
    if (answer.hasNextBitmap == 0) {
        *nextBitmap = nullptr;
        return answer.value;
    }
    // On entry *nextBitmap is the bitmap in use. If the host names the same width, height, depth
    // and row order it stays in place; a height of 601 instead of 600 makes a new one. Earlier
    // bitmaps live until the job ends.
    const KernelBitmap* current = *nextBitmap;
    const BitmapShape& shape = answer.nextBitmap;
    if (current == nullptr || current->width != shape.width || current->height != shape.height ||
        current->bitsPerPixel != shape.bitsPerPixel || current->rowOrder != shape.rowOrder) {
        *nextBitmap = job.bitmaps.make(shape);
        if (*nextBitmap == nullptr) {
            return PDFFILTER_RESULT_NO_MEMORY;
        }
    }
    return answer.value;
}

int run() {
    Job job;
    theJob = &job;
    // The three frames must be read in the order they are sent: request, file name, resource
    // folder.
    if (!receiveRecord(Frame::Request, &job.request, sizeof job.request) ||
        !receiveString(Frame::FileName, &job.fileName) ||
        !receiveString(Frame::ResourceFolder, &job.resourceFolder)) {
        return 2;
    }
    // No deadline here: the host keeps it, and ends this process.
    const LoadLimits limits{sizeof(LoadLimits), 0, job.request.memoryKilobytes};
    // Must come before the load starts, so that the memory limit applies to it.
    if (fltSetLoadLimits(&limits) != 1) {
        return 2;
    }
    // A reference, not a copy: the load writes into fileInfo and fileOptions through the pointers
    // set below, and the Done frame reads them back from here.
    Request& request = job.request;
    KernelBitmap* bitmap = job.bitmaps.make(request.bitmap);
    LoadRequest load;
    std::memset(&load, 0, sizeof load);
    load.fileName = job.fileName.c_str();
    load.bitmap = bitmap;
    load.rowCallback = handRow;
    load.fileInfo = &request.fileInfo;
    load.fileOptions = request.hasFileOptions != 0 ? &request.fileOptions : nullptr;
    load.options = request.options;
    load.getResourceFolder = request.hasResourceFolder != 0 ? giveResourceFolder : nullptr;
    // Stays the result when the first bitmap could not be made; no load runs then, but the host
    // still gets a Done frame.
    int32_t result = PDFFILTER_RESULT_NO_MEMORY;
    if (bitmap != nullptr) {
        if (request.isRange != 0) {
            LoadRangeRequest range{};
            range.size = sizeof range;
            range.load = &load;
            range.firstPage = request.firstPage;
            range.lastPage = request.lastPage;
            range.pageDone = handPage;
            result = fltLoadRange(&range);
        } else {
            result = fltLoad(&load);
        }
    }
    // With the channel gone nobody can take the Done frame, so the exit status is all that is left
    // to report.
    if (job.channelFailed) {
        return 2;
    }
    Done done{result, load.options.renderFlags,
              load.fileOptions != nullptr ? load.fileOptions->pageNumber : 0, request.fileInfo};
    std::vector<char> message(4096, '\0');
    const int32_t length = fltLastMessage(message.data(), static_cast<int32_t>(message.size()));
    // A missing message becomes an empty payload, so that a Message frame always follows Done.
    const size_t kept = length > 0 ? static_cast<size_t>(length) : 0;
    if (!sendFrame(Frame::Done, &done, sizeof done) ||
        !sendFrame(Frame::Message, message.data(), kept)) {
        return 2;
    }
    return 0;
}

} // namespace

int main() {
    try {
        return run();
    } catch (...) {
        // An exception ends the program with the same status as a failed channel; 0 is given only
        // after both closing frames were sent.
        return 2;
    }
}
