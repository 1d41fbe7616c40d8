// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter render: pages of a PDF, PostScript or EPS file as images. The
// command plays the kernel's part: fltInfo describes the document and each
// page, bitmaps of those sizes receive the pages through fltLoadRange, and
// every page is written as an image as soon as it is finished. The pages
// are divided among worker processes (host/render_plan.h), each ended when
// it takes longer than it is allowed (host/render_workers.h).
#include "base/result.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/page_description.h"
#include "cli/page_rendering.h"
#include "cli/private_temporary_folder.h"
#include "cli/render_options.h"
#include "host/error.h"
#include "host/render_page_sections.h"
#include "host/render_plan.h"
#include "host/render_selected_pages.h"
#include "host/render_workers.h"
#include "host/spooled_input.h"
#include <pdffilter/records.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// "page K of N" on a terminal's stderr, rewritten in place.
class Progress {
  public:
    Progress(bool shown, int32_t total) : shown_(shown), total_(total) {}
    ~Progress() {
        if (shown_ && done_ > 0) {
            std::fputs("\n", stderr);
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void pageFinished() {
        ++done_;
        if (shown_) {
            if (total_ > 0) {
                std::fprintf(stderr, "\rpdffilter: rendered %d of %d pages", done_, total_);
            } else {
                std::fprintf(stderr, "\rpdffilter: rendered %d pages", done_);
            }
            std::fflush(stderr);
        }
    }

  private:
    bool shown_;
    int32_t total_;
    int32_t done_ = 0;
};

// The processors this process may run on (its affinity mask, as taskset
// or a container's CPU set leaves it), not the machine's.
int32_t processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return std::min<int32_t>(count, 1024);
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(std::min<long>(online, 1024)) : 1;
}

// The whole dots per inch that bring a side of the given points to at most
// pixels (at least 1).
int32_t dpiFor(int32_t pixels, int32_t points) {
    if (points <= 0) {
        return 1;
    }
    return std::max<int32_t>(1, static_cast<int32_t>(std::floor(pixels * 72.0 / points)));
}

// The resolution of every page: the settings' own, or one per page that
// scales it to the size asked for.
bool resolutionsOf(const RenderJob& job, const std::vector<int32_t>& pages,
                   std::vector<host::PageResolution>* resolutions, std::string* message) {
    const RenderSettings& s = *job.settings;
    for (const int32_t page : pages) {
        if (s.scaleToX == 0 && s.scaleToY == 0) {
            resolutions->push_back(host::PageResolution{s.xDpi, s.yDpi});
            continue;
        }
        // At 72 dots per inch the pixel size is the page's size in points.
        FileInfo info{};
        if (!describePage(*job.document, page, 72, 72, s, &info, message)) {
            *message = "page " + std::to_string(page) + ": " + *message;
            return false;
        }
        host::PageResolution at;
        if (s.scaleToBox) {
            at.xDpi = at.yDpi = dpiFor(s.scaleToX, std::max(info.width, info.height));
        } else {
            at.xDpi = s.scaleToX > 0 ? dpiFor(s.scaleToX, info.width) : 0;
            at.yDpi = s.scaleToY > 0 ? dpiFor(s.scaleToY, info.height) : 0;
            at.xDpi = at.xDpi == 0 ? at.yDpi : at.xDpi; // -1: the other side's scale
            at.yDpi = at.yDpi == 0 ? at.xDpi : at.yDpi;
        }
        resolutions->push_back(at);
    }
    return true;
}

// About the bytes of the share's largest page raster: the first page's
// size in points at the share's highest resolution, 4 bytes a pixel.
int64_t rasterBytesOf(const FileInfo& pointsOfFirstPage, const host::WorkerShare& share) {
    int64_t largest = 0;
    for (const host::PageRun& run : share.runs) {
        const int64_t width = int64_t{pointsOfFirstPage.width} * run.xDpi / 72;
        const int64_t height = int64_t{pointsOfFirstPage.height} * run.yDpi / 72;
        largest = std::max(largest, width * height * 4);
    }
    return largest;
}

// The largest page number a page choice names; 1 when it names none.
int32_t largestPageNamed(const RenderSettings& settings) {
    int32_t largest = std::max({1, settings.firstPage, settings.lastPage});
    for (const cli::PageSpan& span : settings.pages) {
        largest = std::max({largest, span.first, span.last});
    }
    return largest;
}

int usage(const std::string& message) {
    return cli::reportUsageError("render", message);
}

int fail(const RenderJob& job, const std::string& message) {
    cli::reportError(job.displayName.c_str(), message);
    return kExitFailure;
}

} // namespace

int runRender(int argc, char** argv) {
    RenderSettings settings;
    if (const cli::ParseOutcome outcome = parseRenderArguments(argc, argv, settings);
        outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    std::string message;
    RenderJob job;
    job.settings = &settings;
    // Everything the rendering processes leave in the temporary folder goes
    // when the command ends.
    cli::PrivateTemporaryFolder temporaryFolder;
    if (!temporaryFolder.create(&message)) {
        return fail(job, message);
    }
    host::SpooledInput spooled;
    if (settings.input == "-") {
        job.displayName = "standard input";
        if (!spooled.spool(&message)) {
            return fail(job, message);
        }
        job.document = host::Document::open(spooled.name());
    } else {
        job.displayName = settings.input;
        job.document = host::Document::open(settings.input);
    }
    // The page count, from the first page at 72 dots per inch (a size that
    // always fits).
    FileInfo document{};
    if (!describePage(*job.document, 1, 72, 72, settings, &document, &message)) {
        return fail(job, message);
    }
    job.pageCount = document.totalPages;
    const bool postScript = document.format != kFormatPdf;
    // A program whose comments do not count its pages shows as many as it
    // shows: fltInfo's one page is no count.
    bool counted = true;
    if (postScript) {
        try {
            counted = job.document->pageCountDeclared(loadOptionsOf(settings, 72, 72));
        } catch (const host::Error& error) {
            return fail(job, cli::describeResult(error.code(), error.call().c_str(),
                                                 cli::Activity::Reading));
        }
    }
    std::vector<int32_t> pages;
    if (!counted && settings.pages.empty() && settings.lastPage == cli::kToTheEnd) {
        // Every page from the first asked for to the program's end.
        job.toProgramEnd = true;
        pages.push_back(settings.firstPage);
    } else if (message =
                   cli::resolvePages(settings.pages, settings.firstPage, settings.lastPage,
                                     counted ? job.pageCount : largestPageNamed(settings), pages);
               !message.empty()) {
        return fail(job, message);
    }
    job.pageTotal = job.toProgramEnd ? 0 : static_cast<int32_t>(pages.size());
    const bool toStandardOutput = settings.output == "-";
    if (toStandardOutput && pages.size() > 1 && settings.image.type != ImageFilePnm) {
        return usage("several pages go to standard output only as PNM (--format ppm, pgm or "
                     "pbm); choose one page with --pages N");
    }
    if (toStandardOutput && isatty(STDOUT_FILENO) != 0) {
        return usage("standard output is a terminal: redirect it, or name an output file");
    }
    std::vector<host::PageResolution> resolutions;
    if (!resolutionsOf(job, pages, &resolutions, &message)) {
        return fail(job, message);
    }
    // Standard output takes the pages in order from one process.
    const int32_t workerCount =
        toStandardOutput ? 1 : (settings.workers > 0 ? settings.workers : processors());
    std::vector<host::RenderWorker> workers;
    std::vector<host::WorkerShare> shares;
    if (job.toProgramEnd) {
        // One run, and so one worker, whose pages are known once shown.
        const host::PageResolution& at = resolutions.front();
        host::WorkerShare share;
        share.runs.push_back(host::PageRun{pages.front(), host::kToProgramEnd, at.xDpi, at.yDpi});
        shares.push_back(std::move(share));
    } else {
        shares = host::planShares(pages, resolutions, postScript, workerCount);
    }
    // A run of a program whose comments give its pages interprets only the
    // pages it writes, not every page before them.
    std::vector<RunPrograms> programs(shares.size());
    if (postScript && counted && !job.toProgramEnd) {
        if (const std::optional<host::PageSections> sections =
                host::readPageSections(*job.document)) {
            programs = host::selectRunPages(*job.document, *sections, shares);
        }
    }
    for (size_t i = 0; i < shares.size(); ++i) {
        const host::WorkerShare& share = shares[i];
        host::RenderWorker worker;
        if (job.toProgramEnd) {
            worker.timeoutSeconds = settings.pageTimeoutSeconds * pages.front();
            worker.secondsPerPage = settings.pageTimeoutSeconds;
        } else {
            worker.timeoutSeconds =
                settings.pageTimeoutSeconds * host::pagesInterpreted(share, postScript);
        }
        worker.rasterBytes = rasterBytesOf(document, share);
        if (!toStandardOutput) {
            for (const int32_t page : share.pages) {
                worker.outputs.emplace_back(page, outputNameOf(job, page));
            }
        }
        worker.job = [&job, share, runPrograms = programs[i]](const host::PageReporter& reporter) {
            return renderShare(job, share, runPrograms, reporter);
        };
        workers.push_back(std::move(worker));
    }
    Progress progress(cli::verbosity() != cli::Verbosity::Quiet && isatty(STDERR_FILENO) != 0,
                      job.pageTotal);
    return host::runRenderWorkers(
        workers,
        [&job](const std::string& problem) { cli::reportError(job.displayName.c_str(), problem); },
        [&progress](int32_t) { progress.pageFinished(); });
}
