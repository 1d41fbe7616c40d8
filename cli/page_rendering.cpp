#include "cli/page_rendering.h"

#include "base/result.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/page_description.h"
#include "kernel/images/image_output.h"
#include "kernel/load_services.h"
#include <pdffilter/kernel.h>
#include <pdffilter/kernel_services.h>
#include <pdffilter/last_message.h>
#include <pdffilter/load_range.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A worker's standard output. The interpreter writes what it reports
// ("**** Error: ..." for a damaged PDF) to the process's standard output;
// in a worker that output is pointed at standard error with -v and at
// /dev/null otherwise (a failed rendering is reported with the
// interpreter's words in any case), and images for "-o -" get a descriptor
// of their own, so that the interpreter's text never lands inside an image.
class WorkerOutput {
  public:
    WorkerOutput() = default;
    ~WorkerOutput() {
        if (stream_ != nullptr) {
            (void)std::fclose(stream_);
        }
    }
    WorkerOutput(const WorkerOutput&) = delete;
    WorkerOutput& operator=(const WorkerOutput&) = delete;

    // Arranges the descriptors; with imagesToStandardOutput, stream() then
    // writes to what standard output was. False when they cannot be arranged.
    [[nodiscard]] bool arrange(bool imagesToStandardOutput) {
        if (std::fflush(stdout) != 0) {
            return false;
        }
        if (imagesToStandardOutput) {
            const int images = dup(STDOUT_FILENO);
            if (images < 0) {
                return false;
            }
            stream_ = fdopen(images, "wb");
            if (stream_ == nullptr) {
                close(images);
                return false;
            }
        }
        if (cli::verbosity() == cli::Verbosity::Verbose) {
            return dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
        }
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere < 0) {
            return false;
        }
        const bool moved = dup2(nowhere, STDOUT_FILENO) >= 0;
        close(nowhere);
        return moved;
    }
    [[nodiscard]] std::FILE* stream() const { return stream_; }
    // Closes the images' stream; false when the last bytes could not go.
    [[nodiscard]] bool finish() {
        std::FILE* stream = stream_;
        stream_ = nullptr;
        return stream == nullptr || std::fclose(stream) == 0;
    }

  private:
    std::FILE* stream_ = nullptr;
};

// What the interpreter reported during this thread's last rendering, as one
// line: surrounding white space trimmed, runs of it (line ends included)
// made one space, and
// control characters (the text may come from the document) shown as '?'.
std::string interpreterReport() {
    char buffer[1024];
    if (fltLastMessage(buffer, sizeof buffer) <= 0) {
        return {};
    }
    std::string line;
    for (const char* c = buffer; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\n' || byte == '\r' || byte == '\t' || byte == ' ') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += byte < 0x20 || byte == 0x7f ? '?' : *c;
        }
    }
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = line.find_last_not_of(' ');
    return line.substr(start, end - start + 1);
}

// The bitmap that receives the pages, remade when the page size changes.
class PageBitmap {
  public:
    PageBitmap() = default;
    ~PageBitmap() { release(); }
    PageBitmap(const PageBitmap&) = delete;
    PageBitmap& operator=(const PageBitmap&) = delete;

    [[nodiscard]] int32_t fit(const FileInfo& info, int32_t xDpi, int32_t yDpi) {
        if (made_ && bitmap_.width == info.width && bitmap_.height == info.height &&
            bitmap_.bitsPerPixel == info.bitsPerPixel) {
            return kResultOk.code();
        }
        release();
        const int32_t created =
            kernelBitmapCreate(&bitmap_, info.width, info.height, info.bitsPerPixel, 1);
        made_ = created == kResultOk;
        bitmap_.xResolution = xDpi;
        bitmap_.yResolution = yDpi;
        return created;
    }
    KernelBitmap* get() { return &bitmap_; }

  private:
    void release() {
        if (made_) {
            kernelBitmapFree(&bitmap_);
            made_ = false;
        }
        bitmap_ = KernelBitmap{};
    }
    KernelBitmap bitmap_{};
    bool made_ = false;
};

// The state of one range load, reached from its page callback.
struct RunState {
    const RenderJob* job;
    const WorkerShare* share;
    const PageRun* run;
    const PageReporter* reporter;
    FileInfo* info;
    PageBitmap* bitmap;
    std::FILE* imageStream;         // the images' standard output, for "-o -"
    std::string message;            // why the run was ended
    bool interpreterFailed = false; // the rendering failed, not the command's own part
};

// Failures of a PostScript or EPS rendering are the interpreter's, not a
// PDF's.
cli::Activity activityOf(const FileInfo& info) {
    return info.format == kFormatPdf ? cli::Activity::Reading : cli::Activity::RenderingPostScript;
}

bool isWritten(const WorkerShare& share, int32_t page) {
    return std::binary_search(share.pages.begin(), share.pages.end(), page);
}

int32_t writePage(RunState& state, int32_t page) {
    const RenderSettings& settings = *state.job->settings;
    int32_t written = 0;
    errno = 0;
    if (settings.output == "-") {
        written = kernelImageWriteStream(state.imageStream, state.bitmap->get(), &settings.image);
    } else {
        written = kernelImageWriteFile(outputNameOf(*state.job, page).c_str(), state.bitmap->get(),
                                       &settings.image);
    }
    if (written != kResultOk) {
        const std::string target =
            settings.output == "-" ? "standard output" : outputNameOf(*state.job, page);
        // The system's words when it refused the file (no such folder,
        // permission denied).
        const std::string reason =
            written == kResultCannotCreate && errno != 0
                ? std::string(std::strerror(errno))
                : cli::describeResult(written, "kernelImageWriteFile", cli::Activity::Reading);
        state.message =
            "cannot write page " + std::to_string(page) + " to " + target + ": " + reason;
    }
    return written;
}

int32_t onPageDone(LoadRangeRequest* range, int32_t page, int32_t pageResult,
                   KernelBitmap** nextBitmap) {
    auto& state = *static_cast<RunState*>(range->pageDoneData);
    if (pageResult != kResultOk) {
        state.message = "rendering page " + std::to_string(page) + " failed: " +
                        cli::describeResult(pageResult, "fltLoadRange", activityOf(*state.info));
        state.interpreterFailed = true;
        return pageResult;
    }
    if (isWritten(*state.share, page)) {
        if (const int32_t written = writePage(state, page); written != kResultOk) {
            return written;
        }
        state.reporter->finished(page);
    }
    if (page < range->lastPage) {
        // The filter has described the next page in the FileInfo.
        const FileInfo& next = *state.info;
        const std::string large = tooLargeMessage(
            page + 1, next.width, next.height, next.bitsPerPixel, state.run->xDpi, state.run->yDpi);
        if (!large.empty()) {
            state.message = large;
            return kResultInvalidRequest.code();
        }
        if (const int32_t fitted = state.bitmap->fit(next, state.run->xDpi, state.run->yDpi);
            fitted != kResultOk) {
            state.message =
                "no bitmap for page " + std::to_string(page + 1) + ": " +
                cli::describeResult(fitted, "kernelBitmapCreate", cli::Activity::Reading);
            return fitted;
        }
        *nextBitmap = state.bitmap->get();
    }
    return kResultOk.code();
}

bool renderRun(const RenderJob& job, const WorkerShare& share, const PageRun& run,
               const PageReporter& reporter, std::FILE* imageStream) {
    const RenderSettings& settings = *job.settings;
    FileInfo info{};
    FileOptions fileOptions{};
    std::string message;
    if (!describePage(job.file, run.first, run.xDpi, run.yDpi, settings, &info, &fileOptions,
                      &message)) {
        cli::reportError(job.displayName.c_str(), message);
        return false;
    }
    PageBitmap bitmap;
    if (const int32_t fitted = bitmap.fit(info, run.xDpi, run.yDpi); fitted != kResultOk) {
        cli::reportError(
            job.displayName.c_str(),
            "no bitmap for page " + std::to_string(run.first) + ": " +
                cli::describeResult(fitted, "kernelBitmapCreate", cli::Activity::Reading));
        return false;
    }
    LoadRequest load{};
    load.fileName = job.file.c_str();
    load.bitmap = bitmap.get();
    load.fileInfo = &info;
    load.fileOptions = &fileOptions;
    kernelFillLoadServices(&load);
    fillRenderOptions(&load.options, settings, run.xDpi, run.yDpi);
    RunState state{&job, &share, &run, &reporter, &info, &bitmap, imageStream, {}};
    LoadRangeRequest range{};
    range.size = sizeof range;
    range.load = &load;
    range.firstPage = run.first;
    range.lastPage = run.last;
    range.pageDone = onPageDone;
    range.pageDoneData = &state;
    const int32_t loaded = fltLoadRange(&range);
    if (loaded != kResultOk) {
        if (state.message.empty()) {
            state.message =
                "rendering pages " + std::to_string(run.first) + " to " + std::to_string(run.last) +
                " failed: " + cli::describeResult(loaded, "fltLoadRange", activityOf(info));
            state.interpreterFailed = true;
        }
        cli::reportError(job.displayName.c_str(), state.message);
        if (const std::string said = interpreterReport();
            state.interpreterFailed && !said.empty()) {
            cli::reportError(job.displayName.c_str(), "the interpreter said: " + said);
        }
        return false;
    }
    return true;
}

} // namespace

std::string outputNameOf(const RenderJob& job, int32_t page) {
    return job.settings->names.nameOf(page, job.pageTotal, job.pageCount);
}

int renderShare(const RenderJob& job, const WorkerShare& share, const PageReporter& reporter) {
    WorkerOutput images;
    if (!images.arrange(job.settings->output == "-")) {
        cli::reportError(job.displayName.c_str(),
                         std::string("cannot prepare standard output: ") + std::strerror(errno));
        return kExitFailure;
    }
    for (const PageRun& run : share.runs) {
        if (!renderRun(job, share, run, reporter, images.stream())) {
            return kExitFailure;
        }
    }
    if (!images.finish()) {
        cli::reportError(job.displayName.c_str(),
                         std::string("cannot write standard output: ") + std::strerror(errno));
        return kExitFailure;
    }
    return kExitSuccess;
}
