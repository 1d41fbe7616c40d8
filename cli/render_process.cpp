/*
 * Runs a job in a forked child and passes on its exit status, or kills the child when its time is
 * up. The parent alternates between a waitpid that does not block and a sleep that SIGCHLD cuts
 * short. SIGCHLD must be blocked before the fork: a child that ends between the two steps then
 * leaves the signal pending, and the sleep returns at once.
 */
#include "cli/render_process.h"

#include "cli/commands.h"
#include "cli/page_heap.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

double secondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s gives 2 - 0.8 = 1.2.
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Blocks SIGCHLD for the calling thread while it lives, so that the end of
// the job is waited for with sigtimedwait rather than by polling.
class ChildSignalBlock {
  public:
    ChildSignalBlock() {
        sigemptyset(&childEnded_);
        sigaddset(&childEnded_, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &childEnded_, &previous_);
    }
    ~ChildSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    ChildSignalBlock(const ChildSignalBlock&) = delete;
    ChildSignalBlock& operator=(const ChildSignalBlock&) = delete;

    [[nodiscard]] const sigset_t& previous() const { return previous_; }
    // Waits at most seconds for a child to end.
    void wait(double seconds) const {
        timespec limit{};
        limit.tv_sec = static_cast<time_t>(seconds);
        // 2.5 seconds become 2 s and 500000000 ns.
        limit.tv_nsec = static_cast<long>((seconds - double(limit.tv_sec)) * 1e9);
        sigtimedwait(&childEnded_, nullptr, &limit);
    }

  private:
    sigset_t childEnded_{};
    sigset_t previous_{};
};

} // namespace

int runRenderProcess(const std::function<int()>& job, double timeoutSeconds, const char* input,
                     const char* output) {
    // Otherwise the child would inherit unwritten output and could print it a second time.
    std::fflush(nullptr);
    ChildSignalBlock childSignal;
    const pid_t child = fork();
    if (child < 0) {
        reportFileError(input, "cannot start the rendering process");
        return kExitFailure;
    }
    if (child == 0) {
        // The child inherits the blocked mask, so the job gets the caller's back.
        pthread_sigmask(SIG_SETMASK, &childSignal.previous(), nullptr);
        growHeapForPages();
        // _Exit runs no exit handlers and flushes no streams; the job must flush its own.
        std::_Exit(job());
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            reportFileError(input, "the rendering process ended abnormally");
            return kExitFailure;
        }
        if (done < 0 && errno != EINTR) {
            reportFileError(input, "lost the rendering process");
            return kExitFailure;
        }
        const double elapsed = secondsSince(start);
        if (elapsed >= timeoutSeconds) {
            kill(child, SIGKILL);
            // Waits until the child is gone, so that it cannot write to output after the unlink.
            waitpid(child, &status, 0);
            char message[160];
            std::snprintf(message, sizeof message,
                          "rendering did not finish within %g s and was stopped", timeoutSeconds);
            reportFileError(input, message);
            unlink(output);
            return kExitFailure;
        }
        childSignal.wait(timeoutSeconds - elapsed);
    }
}
