// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/worker_load.h"

#include "base/load_worker_protocol.h"
#include "platform/win_api.h"
#include "render/interpreter_messages.h"
#include "render/load_inputs.h"
#include "render/load_limits.h"
#include "render/temporary_copy.h"
#include "render/worker_process.h"
#include <pdffilter/kernel_services.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace loadworker;

// How often a load waiting for its worker looks at its deadline and for a
// cancel.
constexpr int kStopCheckMilliseconds = 10;

// How a wait on the channel ended: the bytes arrived, a deadline or cancel came first, or the
// worker closed its end or sent something unusable. failure() turns the last two into a result.
enum class Received { Ok, Stopped, Ended };

// The host's end of the worker's socket. The descriptor is borrowed from WorkerProcess, which
// closes it, so a Channel must not outlive its worker.
class Channel {
  public:
    Channel(RenderState* state, int descriptor) : state_(state), descriptor_(descriptor) {}

    // Reads size bytes, looking for a stop while it waits.
    [[nodiscard]] Received read(void* data, size_t size) {
        auto* bytes = static_cast<uint8_t*>(data);
        while (size > 0) {
            // Looked at before each piece, not only after a timeout, so a worker that sends
            // without a pause cannot hold off the deadline or a cancel.
            if (loadStopDue(state_)) {
                return Received::Stopped;
            }
            pollfd ready{descriptor_, POLLIN, 0};
            const int polled = poll(&ready, 1, kStopCheckMilliseconds);
            if (polled < 0 && errno != EINTR) {
                return Received::Ended;
            }
            if (polled <= 0) {
                continue;
            }
            const ssize_t got = recv(descriptor_, bytes, size, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // recv gives 0 when the worker has closed its end; whatever part of the record was
            // read by then is given up.
            if (got <= 0) {
                return Received::Ended;
            }
            bytes += got;
            size -= static_cast<size_t>(got);
        }
        return Received::Ok;
    }

    [[nodiscard]] bool sendFrame(Frame kind, const void* data, size_t size) {
        return loadworker::sendFrame(descriptor_, kind, data, size);
    }

  private:
    RenderState* state_;
    int descriptor_;
};

BitmapShape shapeOf(const KernelBitmap& bitmap) {
    return {bitmap.width,    bitmap.height,      bitmap.bitsPerPixel,
            bitmap.rowOrder, bitmap.xResolution, bitmap.yResolution};
}

// The fields of FileInfo that a load writes; the kernel's own bytes stay
// as the host has them.
void copyWrittenFields(const FileInfo& from, FileInfo* to) {
    to->format = from.format;
    to->width = from.width;
    to->height = from.height;
    to->bitsPerPixel = from.bitsPerPixel;
    to->imageSize = from.imageSize;
    to->word40 = from.word40;
    to->pageNumber = from.pageNumber;
    to->totalPages = from.totalPages;
    to->xResolution = from.xResolution;
    to->yResolution = from.yResolution;
}

// The palette the worker's kernel took, given to the host's bitmap the way
// the load in the host gives it.
void setPalette(KernelBitmap* bitmap, const uint8_t* entries, int32_t count) {
    // A palette has 1 to 256 entries here; other counts are ignored and the bitmap keeps what it
    // has.
    if (bitmap == nullptr || count <= 0 || count > 256) {
        return;
    }
    // LOGPALETTE already holds one entry, so 256 colours need room for 255 more.
    const size_t bytes = sizeof(LOGPALETTE) + static_cast<size_t>(count - 1) * sizeof(PALETTEENTRY);
    auto* logical = static_cast<LOGPALETTE*>(std::malloc(bytes));
    if (logical == nullptr) {
        return;
    }
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 4 * i;
        // The incoming entries are 4 bytes with blue first, while PALETTEENTRY starts with red:
        // the bytes 10, 20, 30, 0 become red 30, green 20, blue 10.
        logical->palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
    }
    HPALETTE palette = CreatePalette(logical);
    std::free(logical);
    if (palette != nullptr) {
        (void)kernelBitmapSetPalette(bitmap, palette);
        DeleteObject(palette);
    }
}

void keepMessage(RenderState* state, const std::string& text) {
    // Longer text is cut so that the terminating null fits; messageLength leaves that null out.
    const size_t kept = std::min(text.size(), static_cast<size_t>(kInterpreterMessageBytes - 1));
    std::memcpy(state->interpreterMessage, text.data(), kept);
    state->interpreterMessage[kept] = '\0';
    state->messageLength = static_cast<int32_t>(kept);
}

Result startFailure(RenderState* state, const LoadRequest* request, const std::string& why) {
    keepMessage(state, "the load's own process could not be started: " + why + "\n");
    return request->fileInfo->format == kFormatPdf ? kResultNoInterpreter : kResultNoInterpreterPs;
}

// The host's half of one load: answers the worker's frames until its Done.
class Conversation {
  public:
    Conversation(RenderState* state, WorkerProcess* worker, Channel* channel, LoadRequest* request,
                 LoadRangeRequest* range)
        : state_(state), worker_(worker), channel_(channel), request_(request), range_(range) {}

    [[nodiscard]] Result run() {
        // Each pass takes one header and one whole payload, so a handler that succeeds must leave
        // the channel exactly at the next header. The loop ends with done(), a failure or an
        // oversized payload.
        for (;;) {
            FrameHeader header{};
            if (const Received r = channel_->read(&header, sizeof header); r != Received::Ok) {
                return failure(r);
            }
            // The length comes from the other process and sizes the buffers in the handlers, so it
            // is bounded before anything is allocated from it.
            if (header.bytes > kMaxPayloadBytes) {
                return kResultDamaged;
            }
            // Stays Ended for a kind that has no case here, so an unexpected frame ends the load
            // through failure() as a damaged one.
            Received r = Received::Ended;
            switch (header.kind) {
            case Frame::Row:
                r = row(header.bytes);
                break;
            case Frame::Palette:
                r = palette(header.bytes);
                break;
            case Frame::PageDone:
                r = pageDone(header.bytes);
                break;
            case Frame::Done:
                return done(header.bytes);
            default:
                break;
            }
            if (r != Received::Ok) {
                return failure(r);
            }
        }
    }

  private:
    [[nodiscard]] Result failure(Received r) {
        if (r == Received::Stopped) {
            return stoppedLoadResult(state_);
        }
        // A worker that ended without its result died inside the
        // interpreter: the document is what it could not render.
        keepMessage(state_,
                    "the load's own process " + worker_->reapEnded() + " before its result\n");
        return kResultDamaged;
    }

    [[nodiscard]] Received row(uint32_t bytes) {
        Row header{};
        // Checked before the subtraction below, which would wrap to a huge size for a payload
        // shorter than the record.
        if (bytes < sizeof header) {
            return Received::Ended;
        }
        if (const Received r = channel_->read(&header, sizeof header); r != Received::Ok) {
            return r;
        }
        const size_t rowBytes = bytes - sizeof header;
        // With 100 row bytes and a bitmap line of 128, the buffer gets 128 bytes and the last 28
        // stay zero; a null bitmap or a negative line length counts as 0.
        const size_t bitmapLine =
            request_->bitmap != nullptr ? std::max<int32_t>(request_->bitmap->bytesPerLine, 0) : 0;
        // The kernel reads a whole bitmap row from what it is given.
        rowBuffer_.assign(std::max(rowBytes, bitmapLine), 0);
        if (const Received r = channel_->read(rowBuffer_.data(), rowBytes); r != Received::Ok) {
            return r;
        }
        copyWrittenFields(header.fileInfo, request_->fileInfo);
        // The callback's return value is not judged here; it goes back to the worker as the
        // answer, and the host then waits for the next frame.
        const Answer answer{request_->rowCallback(request_->fileInfo, request_->bitmap,
                                                  rowBuffer_.data(), header.flags, header.index,
                                                  header.count, request_->rowCallbackData)};
        return channel_->sendFrame(Frame::Answer, &answer, sizeof answer) ? Received::Ok
                                                                          : Received::Ended;
    }

    [[nodiscard]] Received palette(uint32_t bytes) {
        Palette header{};
        if (bytes < sizeof header) {
            return Received::Ended;
        }
        if (const Received r = channel_->read(&header, sizeof header); r != Received::Ok) {
            return r;
        }
        std::vector<uint8_t> entries(bytes - sizeof header);
        if (const Received r = channel_->read(entries.data(), entries.size()); r != Received::Ok) {
            return r;
        }
        // Entries are used only when their size matches the count in the record, for example 1024
        // bytes for 256. A mismatch has been read in full and is dropped, which keeps the channel
        // in step.
        if (header.count > 0 && entries.size() == 4 * static_cast<size_t>(header.count)) {
            setPalette(request_->bitmap, entries.data(), header.count);
        }
        return Received::Ok;
    }

    // What the filter's own page report does on the host's side: count the
    // page, describe the next one, let the host take the page and name the
    // next bitmap.
    [[nodiscard]] Received pageDone(uint32_t bytes) {
        PageDone done{};
        if (range_ == nullptr || bytes != sizeof done) {
            return Received::Ended;
        }
        if (const Received r = channel_->read(&done, sizeof done); r != Received::Ok) {
            return r;
        }
        range_->pagesDelivered += 1;
        copyWrittenFields(done.fileInfo, request_->fileInfo);
        if (request_->fileOptions != nullptr) {
            request_->fileOptions->pageNumber = done.fileOptionsPage;
        }
        KernelBitmap* next = request_->bitmap;
        PageAnswer answer{};
        // The callback may put another bitmap in next. Rows that follow then go into that one, and
        // its shape is sent along with the answer; null leaves the current bitmap in place and
        // hasNextBitmap at 0.
        answer.value = range_->pageDone(range_, done.page, done.pageResult, &next);
        if (next != nullptr) {
            answer.hasNextBitmap = 1;
            answer.nextBitmap = shapeOf(*next);
            request_->bitmap = next;
        }
        return channel_->sendFrame(Frame::PageAnswer, &answer, sizeof answer) ? Received::Ok
                                                                              : Received::Ended;
    }

    // Takes the closing pair of frames: the Done record, then a Message frame that must follow
    // directly. The request is written only after both have arrived whole, so a stop or a lost
    // worker in between leaves it as the last row or page set it.
    [[nodiscard]] Result done(uint32_t bytes) {
        Done done{};
        if (bytes != sizeof done) {
            return kResultDamaged;
        }
        if (const Received r = channel_->read(&done, sizeof done); r != Received::Ok) {
            return failure(r);
        }
        FrameHeader header{};
        if (const Received r = channel_->read(&header, sizeof header); r != Received::Ok) {
            return failure(r);
        }
        if (header.kind != Frame::Message || header.bytes > kMaxPayloadBytes) {
            return kResultDamaged;
        }
        std::string message(header.bytes, '\0');
        if (const Received r = channel_->read(message.data(), message.size()); r != Received::Ok) {
            return failure(r);
        }
        copyWrittenFields(done.fileInfo, request_->fileInfo);
        request_->options.renderFlags = done.renderFlags;
        if (request_->fileOptions != nullptr) {
            request_->fileOptions->pageNumber = done.fileOptionsPage;
        }
        keepMessage(state_, message);
        return Result::fromCode(done.result);
    }

    RenderState* state_;
    WorkerProcess* worker_;
    Channel* channel_;
    LoadRequest* request_;
    LoadRangeRequest* range_;
    std::vector<uint8_t> rowBuffer_;
};

// The interpreter's folder from the kernel; empty when it is not known.
bool resourceFolder(const LoadRequest* request, std::string* folder) {
    if (request->getResourceFolder == nullptr) {
        return false;
    }
    char buffer[kMaxPath] = {};
    if (request->getResourceFolder(buffer, kMaxPath) != 1) {
        return false;
    }
    // Ends the text inside the buffer even if the callback filled it without a null.
    buffer[kMaxPath - 1] = '\0';
    *folder = buffer;
    return true;
}

// A name that stands for one of the host's descriptors, which the worker
// does not have.
bool namesHostDescriptor(const std::string& name) {
    // rfind with position 0 tests for a prefix only: "/dev/fd/5" matches, "/tmp/dev/fd/5" does
    // not.
    return name.rfind("/dev/fd/", 0) == 0 || name.rfind("/proc/self/fd/", 0) == 0;
}

// The host's descriptor handed to the worker, closed on every path.
class InputDescriptor {
  public:
    explicit InputDescriptor(int descriptor) : descriptor_(descriptor) {}
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    ~InputDescriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    [[nodiscard]] int get() const { return descriptor_; }

  private:
    int descriptor_;
};

} // namespace

// loadInWorker builds a string from the name, so a null one is turned away here. A deadline of 0
// and a token of 0 both count as not set.
bool loadRunsInWorker(const RenderState* state, const char* fileName) {
    return state != nullptr && fileName != nullptr &&
           (state->deadlineMilliseconds != 0 || state->cancelToken != 0);
}

Result loadInWorker(RenderState* state, LoadRequest* request, LoadRangeRequest* range) {
    // The old text goes first, so that no result below is paired with a message from an earlier
    // load.
    clearInterpreterMessage(state);
    // A load whose deadline has already passed ends here, before a copy is made or a process
    // started.
    if (loadStopDue(state)) {
        return stoppedLoadResult(state);
    }
    if (request->bitmap == nullptr || request->fileInfo == nullptr) {
        return kResultInvalidRequest;
    }
    Request record{};
    record.isRange = range != nullptr ? 1 : 0;
    record.firstPage = range != nullptr ? range->firstPage : 0;
    record.lastPage = range != nullptr ? range->lastPage : 0;
    record.memoryKilobytes = state->memoryKilobytes;
    record.fileInfo = *request->fileInfo;
    if (request->fileOptions != nullptr) {
        record.hasFileOptions = 1;
        record.fileOptions = *request->fileOptions;
    }
    record.options = request->options;
    record.bitmap = shapeOf(*request->bitmap);
    std::string folder;
    // The folder frame is sent either way, with no bytes when the folder is unknown; this flag is
    // what tells the worker which case it has.
    record.hasResourceFolder = resourceFolder(request, &folder) ? 1 : 0;
    // Input the host's kernel serves under a bare name reaches the worker
    // as a copy; a name of one of the host's descriptors, as that
    // descriptor. Either is handed over open, under kInputName.
    std::string fileName = request->fileName;
    PreparedInput copy;
    const bool bare = isBareFileName(fileName.data(), fileName.size()) != 0;
    if (bare) {
        // With no handle given, prepareInputFile opens and closes the kernel file itself. A
        // failure returns before any process exists.
        if (auto r = prepareInputFile(fileName.c_str(), kKernelNoHandle, copy.buffer(),
                                      copy.createdFlag());
            !r.ok())
            return r;
    }
    // Three cases: "a.pdf" is bare and its copy is opened, "/dev/fd/5" is opened itself, and
    // "/data/a.pdf" is not handed over, so input stays -1 and the worker gets the name.
    const bool handed = bare || namesHostDescriptor(fileName);
    const InputDescriptor input(
        handed ? open(bare ? copy.name() : fileName.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    if (handed && input.get() < 0) {
        return kResultCannotOpen;
    }
    if (handed) {
        fileName = kInputName;
    }
    // Declared after input, so it is destroyed first: every return below kills and reaps a worker
    // that is still there and removes its folder before the host's descriptor is closed. This is
    // also how a stop ends a page in progress.
    WorkerProcess worker;
    if (!worker.start(input.get())) {
        return startFailure(state, request, worker.failure());
    }
    Channel channel(state, worker.channel());
    // A failed send is taken as a worker that is already gone, so reapEnded() supplies the reason
    // for the message.
    if (!channel.sendFrame(Frame::Request, &record, sizeof record) ||
        !channel.sendFrame(Frame::FileName, fileName.data(), fileName.size()) ||
        !channel.sendFrame(Frame::ResourceFolder, folder.data(), folder.size())) {
        return startFailure(state, request, "it " + worker.reapEnded() + " at once");
    }
    Conversation conversation(state, &worker, &channel, request, range);
    return conversation.run();
}
