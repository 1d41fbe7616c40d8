// SPDX-License-Identifier: AGPL-3.0-or-later
// The process a limited load runs its interpreter in: started from the
// worker program beside the filter, with nothing of the host's but its end
// of a channel (every other descriptor closed, standard streams on
// /dev/null, default signal dispositions and an empty signal mask), and
// always ended and reaped by the guard, whatever state it is in. Its
// temporary files (copies of input, the interpreter's own) go into a folder
// of its own, which the guard removes with everything in it once the
// process is gone.
#pragma once

#include "base/result.h"

#include <sys/types.h>

#include <string>

class WorkerProcess {
  public:
    WorkerProcess() = default;
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;
    // Ends the process (it may be done already) and reaps it by its id.
    ~WorkerProcess();

    // Starts the worker program; false when it cannot be found or started
    // (failure() then says why). input, when not -1, is handed to it as its
    // descriptor loadworker::kInputDescriptor (the caller keeps and closes
    // its own).
    [[nodiscard]] bool start(int input = -1);

    // Why start failed, in words for fltLastMessage.
    [[nodiscard]] const std::string& failure() const { return failure_; }

    // For a process that has closed its channel without its result: waits
    // briefly for it to end (ending it when it does not), reaps it, and says
    // how it ended ("killed by signal 9", "exited with status 1").
    [[nodiscard]] std::string reapEnded();

    // The host's end of the channel (a stream socket), -1 before start.
    [[nodiscard]] int channel() const { return channel_; }

  private:
    pid_t pid_ = -1;
    int channel_ = -1;
    std::string temporaryFolder_; // empty when none was made
    std::string failure_;
};

// The worker program of the filter that holds this code: in the private
// folder beside it (pdffilter/ of an installed tree) or, in a build tree,
// beside it; empty when neither holds it.
[[nodiscard]] std::string workerProgramPath();
