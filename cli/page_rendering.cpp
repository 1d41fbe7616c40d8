// SPDX-License-Identifier: AGPL-3.0-or-later
#include "cli/page_rendering.h"

#include "base/result.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/page_description.h"
#include "host/error.h"
#include "kernel/images/image_output.h"
#include <pdffilter/kernel.h>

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

// Thrown from the page sink when the command's own part fails (an image
// that cannot be written, a page too large): its message is reported as it
// is.
struct CommandFailure {
    std::string message;
};

// Failures of a PostScript or EPS rendering are the interpreter's, not a
// PDF's.
cli::Activity activityOf(int32_t format) {
    return format == kFormatPdf ? cli::Activity::Reading : cli::Activity::RenderingPostScript;
}

// Writes each finished page of one run that the share writes.
class RunSink : public host::PageSink {
  public:
    RunSink(const RenderJob& job, const host::WorkerShare& share, const host::PageRun& run,
            const host::PageReporter& reporter, std::FILE* imageStream)
        : job_(job), share_(share), run_(run), reporter_(reporter), imageStream_(imageStream) {}

    void pageDescribed(const host::PageInfo& info) override {
        format_ = info.format;
        const std::string large = tooLargeMessage(info.pageNumber, info.width, info.height,
                                                  info.bitsPerPixel, run_.xDpi, run_.yDpi);
        if (!large.empty()) {
            throw CommandFailure{large};
        }
    }

    void pageRendered(int32_t page, host::Bitmap& bitmap) override {
        lastRendered_ = page;
        if (std::binary_search(share_.pages.begin(), share_.pages.end(), page) ||
            (job_.toProgramEnd && page >= run_.first)) {
            writePage(page, bitmap);
            reporter_.finished(page);
        }
    }

    [[nodiscard]] int32_t format() const { return format_; }
    [[nodiscard]] int32_t lastRendered() const { return lastRendered_; }

  private:
    // The name of page: for a program run to its end, a plain name while it
    // has shown one page, numbered names once it shows a second.
    [[nodiscard]] std::string nameOf(int32_t page) const {
        if (!job_.toProgramEnd) {
            return outputNameOf(job_, page);
        }
        return job_.settings->names.nameOf(page, page > run_.first ? 2 : 1, job_.pageCount);
    }

    void writePage(int32_t page, const host::Bitmap& bitmap) {
        const RenderSettings& settings = *job_.settings;
        int32_t written = 0;
        errno = 0;
        if (settings.output == "-") {
            if (job_.toProgramEnd && page > run_.first && settings.image.type != ImageFilePnm) {
                throw CommandFailure{"the program shows several pages: they go to standard "
                                     "output only as PNM (--format ppm, pgm or pbm)"};
            }
            written = kernelImageWriteStream(imageStream_, bitmap.record(), &settings.image);
        } else {
            if (job_.toProgramEnd && page == run_.first + 1) {
                // The first page was the only one so far: it takes its number.
                const std::string single = nameOf(run_.first);
                const std::string numbered =
                    job_.settings->names.nameOf(run_.first, 2, job_.pageCount);
                if (single != numbered && std::rename(single.c_str(), numbered.c_str()) != 0) {
                    throw CommandFailure{"cannot rename " + single + " to " + numbered + ": " +
                                         std::strerror(errno)};
                }
            }
            written = kernelImageWriteFile(nameOf(page).c_str(), bitmap.record(), &settings.image);
        }
        if (written != kResultOk) {
            const std::string target = settings.output == "-" ? "standard output" : nameOf(page);
            // The system's words when it refused the file (no such folder,
            // permission denied).
            const std::string reason =
                written == kResultCannotCreate && errno != 0
                    ? std::string(std::strerror(errno))
                    : cli::describeResult(written, "kernelImageWriteFile", cli::Activity::Reading);
            throw CommandFailure{"cannot write page " + std::to_string(page) + " to " + target +
                                 ": " + reason};
        }
    }

    const RenderJob& job_;
    const host::WorkerShare& share_;
    const host::PageRun& run_;
    const host::PageReporter& reporter_;
    std::FILE* imageStream_; // the images' standard output, for "-o -"
    int32_t format_ = kFormatPdf;
    int32_t lastRendered_ = 0;
};

// The words for a failure the host library reports while rendering a run.
// What the document and the interpreter printed during the last rendering,
// shown with -v only, line by line, with every control character (the
// text may come from the document, escape sequences included) and the
// backslash written as an escape: it never acts on the terminal.
void showInterpreterText(const char* file, const std::string& text) {
    if (cli::verbosity() != cli::Verbosity::Verbose) {
        return;
    }
    std::string line;
    auto flush = [&] {
        if (!line.empty()) {
            cli::reportError(file, "the interpreter printed: " + line);
            line.clear();
        }
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            flush();
        } else if (byte < 0x20 || byte == 0x7f || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    flush();
}

std::string failureMessage(const RenderJob& job, const host::PageRun& run, const RunSink& sink,
                           const host::Error& error) {
    if (error.call() == "fltInfo" || error.call() == "kernelFileOpen") {
        FileInfo info{};
        std::string message;
        (void)describePage(*job.document, error.page(), run.xDpi, run.yDpi, *job.settings, &info,
                           &message);
        return message;
    }
    if (error.call() == "kernelBitmapCreate") {
        return "no bitmap for page " + std::to_string(error.page()) + ": " +
               cli::describeResult(error.code(), "kernelBitmapCreate", cli::Activity::Reading);
    }
    // Pages the comments announce, or the user asked for, that the program
    // never showed.
    if (const std::string said = host::asOneLine(error.interpreterMessage());
        error.code() == kResultDamaged.code() && error.page() == 0 &&
        said.rfind("the program showed only ", 0) == 0) {
        const int32_t missing = std::max(sink.lastRendered() + 1, run.first);
        const std::string pages =
            missing == run.last || run.last == host::kToProgramEnd
                ? "page " + std::to_string(missing) + " is"
                : "pages " + std::to_string(missing) + " to " + std::to_string(run.last) + " are";
        return pages + " not there: " + said + cli::resultSuffix(error.code(), "fltLoadRange");
    }
    const std::string words =
        cli::describeResult(error.code(), "fltLoadRange", activityOf(sink.format()));
    if (error.page() > 0) {
        return "rendering page " + std::to_string(error.page()) + " failed: " + words;
    }
    if (run.last == host::kToProgramEnd) {
        return "rendering the pages from " + std::to_string(run.first) + " on failed: " + words;
    }
    return "rendering pages " + std::to_string(run.first) + " to " + std::to_string(run.last) +
           " failed: " + words;
}

bool renderRun(const RenderJob& job, const host::WorkerShare& share, const host::PageRun& run,
               const host::SelectedPages* program, const host::PageReporter& reporter,
               std::FILE* imageStream) {
    RunSink sink(job, share, run, reporter, imageStream);
    try {
        const host::LoadOptions options = loadOptionsOf(*job.settings, run.xDpi, run.yDpi);
        if (program != nullptr) {
            (void)program->render(options, sink);
        } else {
            (void)job.document->renderRange(run.first, run.last, options, sink);
        }
    } catch (const CommandFailure& failure) {
        cli::reportError(job.displayName.c_str(), failure.message);
        return false;
    } catch (const host::Error& error) {
        cli::reportError(job.displayName.c_str(), failureMessage(job, run, sink, error));
        if (const std::string said = host::asOneLine(error.interpreterMessage());
            error.call() == "fltLoadRange" && !said.empty() &&
            said.rfind("the program showed only ", 0) != 0) {
            cli::reportError(job.displayName.c_str(), "the interpreter said: " + said);
        }
        return false;
    }
    showInterpreterText(job.displayName.c_str(), host::lastInterpreterMessage());
    return true;
}

} // namespace

std::string outputNameOf(const RenderJob& job, int32_t page) {
    return job.settings->names.nameOf(page, job.pageTotal, job.pageCount);
}

int renderShare(const RenderJob& job, const host::WorkerShare& share, const RunPrograms& programs,
                const host::PageReporter& reporter) {
    WorkerOutput images;
    if (!images.arrange(job.settings->output == "-")) {
        cli::reportError(job.displayName.c_str(),
                         std::string("cannot prepare standard output: ") + std::strerror(errno));
        return kExitFailure;
    }
    for (size_t i = 0; i < share.runs.size(); ++i) {
        const host::SelectedPages* program = i < programs.size() ? programs[i].get() : nullptr;
        if (!renderRun(job, share, share.runs[i], program, reporter, images.stream())) {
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
