// SPDX-License-Identifier: AGPL-3.0-or-later
#include "host/render_workers.h"

#include "host/error.h"
#include "host/load_limits.h"
#include "host/page_heap.h"
#include <pdffilter/load_limits.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace host {

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A started worker as this process sees it.
struct Child {
    pid_t pid = -1;
    int reports = -1; // read end of the worker's report pipe; -1 once it reached its end
    double deadline = 0;
    bool running = false;
    std::set<int32_t> finished;
    std::string pending; // bytes of a report not yet complete
};

void removeUnfinished(const RenderWorker& worker, const Child& child) {
    for (const auto& [page, name] : worker.outputs) {
        if (child.finished.count(page) == 0) {
            unlink(name.c_str());
        }
    }
}

// Reads what the worker reported; false at the end of its reports.
bool readReports(Child& child, double secondsPerPage, const std::function<void(int32_t)>& onPage) {
    char buffer[256];
    const ssize_t n = read(child.reports, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    child.pending.append(buffer, static_cast<size_t>(n));
    size_t used = 0;
    for (; used + sizeof(int32_t) <= child.pending.size(); used += sizeof(int32_t)) {
        int32_t page = 0;
        std::memcpy(&page, child.pending.data() + used, sizeof page);
        child.finished.insert(page);
        if (secondsPerPage > 0) {
            child.deadline = std::max(child.deadline, now() + secondsPerPage);
        }
        onPage(page);
    }
    child.pending.erase(0, used);
    return true;
}

int statusOf(int status, const WorkerErrorReport& report) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGPIPE) {
            return kWorkerFailed; // the reader of the images went away, as with head
        }
        const char* name = sigabbrev_np(signal);
        report("the rendering process was ended by signal " + std::to_string(signal) + " (" +
               (name != nullptr ? std::string("SIG") + name : std::string("unknown")) + ": " +
               strsignal(signal) + ")");
        return kWorkerFailed;
    }
    report("the rendering process ended abnormally");
    return kWorkerFailed;
}

// The worker's renderings have the interpreter's memory capped at the
// largest page's raster and a working gigabyte (pdffilter/load_limits.h).
// Its time is kept by this process, which ends the worker at its deadline:
// a deadline of the filter's own would only start a second process for
// every rendering to keep the same bound.
void limitRenderings(const RenderWorker& worker) {
    constexpr int64_t kWorkingKilobytes = 1024 * 1024;
    const int64_t kilobytes = std::min<int64_t>(worker.rasterBytes / 1024 + kWorkingKilobytes,
                                                kLoadMemoryDefaultKilobytes);
    try {
        setRenderLimits({0, static_cast<uint32_t>(kilobytes)});
    } catch (const Error&) {
        // Without them the worker is still ended at its time.
    }
}

bool start(RenderWorker& worker, Child& child, const WorkerErrorReport& report) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        report("cannot start the rendering process");
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        report("cannot start the rendering process");
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        growHeapForPages(worker.rasterBytes);
        limitRenderings(worker);
        const int status = worker.job(PageReporter(ends[1]));
        std::fflush(nullptr);
        std::_Exit(status);
    }
    close(ends[1]);
    child.pid = pid;
    child.reports = ends[0];
    child.deadline = now() + worker.timeoutSeconds;
    child.running = true;
    return true;
}

} // namespace

void PageReporter::finished(int32_t page) const {
    // Four bytes are below the pipe's atomic size: reports never interleave.
    ssize_t written = 0;
    do {
        written = write(descriptor_, &page, sizeof page);
    } while (written < 0 && errno == EINTR);
}

int runRenderWorkers(std::vector<RenderWorker>& workers, const WorkerErrorReport& report,
                     const std::function<void(int32_t page)>& onPage) {
    std::vector<Child> children(workers.size());
    int result = kWorkerSucceeded;
    auto fail = [&result](int status) {
        if (result == kWorkerSucceeded) {
            result = status;
        }
    };
    for (size_t i = 0; i < workers.size(); ++i) {
        if (!start(workers[i], children[i], report)) {
            fail(kWorkerFailed);
        }
    }
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<size_t> owners;
        double nearest = INFINITY;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i].running) {
                watched.push_back(pollfd{children[i].reports, POLLIN, 0});
                owners.push_back(i);
                nearest = std::min(nearest, children[i].deadline);
            }
        }
        if (watched.empty()) {
            break;
        }
        const double wait = std::max(0.0, nearest - now());
        const int milliseconds = static_cast<int>(std::min(wait * 1000 + 1, 3.6e6));
        const int ready = poll(watched.data(), watched.size(), milliseconds);
        if (ready < 0 && errno != EINTR) {
            report("lost the rendering processes");
            for (Child& child : children) {
                if (child.running) {
                    kill(child.pid, SIGKILL);
                }
            }
        }
        for (size_t k = 0; k < watched.size(); ++k) {
            Child& child = children[owners[k]];
            if (ready > 0 && watched[k].revents != 0 &&
                !readReports(child, workers[owners[k]].secondsPerPage, onPage)) {
                // The end of the reports: the worker has ended or is ending.
                int status = 0;
                while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
                }
                close(child.reports);
                child.running = false;
                if (!WIFEXITED(status)) {
                    removeUnfinished(workers[owners[k]], child);
                }
                if (const int code = statusOf(status, report); code != kWorkerSucceeded) {
                    fail(code);
                }
                continue;
            }
            if (now() >= child.deadline) {
                kill(child.pid, SIGKILL);
                int status = 0;
                while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
                }
                close(child.reports);
                child.running = false;
                char message[160];
                std::snprintf(message, sizeof message,
                              "rendering did not finish within %g s and was stopped",
                              workers[owners[k]].timeoutSeconds);
                report(message);
                removeUnfinished(workers[owners[k]], child);
                fail(kWorkerFailed);
            }
        }
    }
    return result;
}

} // namespace host
