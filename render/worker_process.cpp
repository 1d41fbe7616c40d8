// SPDX-License-Identifier: AGPL-3.0-or-later
#include "render/worker_process.h"

#include "base/load_worker_protocol.h"
#include "platform/win_api.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Starts a separate program for one load and sees to its end. start() finds the program near the
// binary that holds this code, gives it a folder of its own for temporary files, joins it to the
// host by a socket pair and spawns it with null streams, the channel and, when given, the input.
// From then on pid_ is the shared state: while it is set the process has not been reaped, and
// reapEnded() or the destructor must collect it. The folder and the channel last until the
// destructor.
extern char** environ;

namespace {

std::string ownFolder() {
    // The address of this static lies in the library or program that holds this code, so dladdr
    // names that very file. "/opt/x/libf.so" gives "/opt/x"; a name without a slash gives ".".
    static const int anchor = 0;
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The file actions and attributes of a spawn, released on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    // Destroying an object that was never initialised is undefined, so each flag is set only after
    // its init call has succeeded.
    bool haveActions = false;
    bool haveAttributes = false;
    SpawnSetup() = default;
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (haveActions) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (haveAttributes) {
            posix_spawnattr_destroy(&attributes);
        }
    }
};

// Fills in what the child does before the program runs; its file actions are carried out in the
// order they are added here. childEnd and input must both lie above the target numbers, and
// start() sees to that with its duplicates.
bool prepare(SpawnSetup* setup, int childEnd, int input) {
    using loadworker::kChannelDescriptor;
    using loadworker::kInputDescriptor;
    if (posix_spawn_file_actions_init(&setup->actions) != 0) {
        return false;
    }
    setup->haveActions = true;
    if (posix_spawnattr_init(&setup->attributes) != 0) {
        return false;
    }
    setup->haveAttributes = true;
    posix_spawn_file_actions_t* actions = &setup->actions;
    // childEnd lies above the numbers the child's streams and channel
    // take, so that none of the steps below overwrites it before its dup2.
    if (input >= 0 && posix_spawn_file_actions_adddup2(actions, input, kInputDescriptor) != 0) {
        return false;
    }
    // Everything from this number up is closed in the child, the two source descriptors among
    // them. With an input, kChannelDescriptor must be the lower of the two targets, or the channel
    // would be closed as well.
    const int firstClosed = input >= 0 ? kInputDescriptor + 1 : kChannelDescriptor + 1;
    if (posix_spawn_file_actions_adddup2(actions, childEnd, kChannelDescriptor) != 0 ||
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(actions, firstClosed) != 0) {
        return false;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals pass through exec, so without this the worker would start with
    // whatever the calling thread blocks or the host ignores.
    return posix_spawnattr_setsigmask(&setup->attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&setup->attributes, &all) == 0 &&
           posix_spawnattr_setflags(&setup->attributes,
                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

// A new folder for the worker's temporary files; empty when none can be
// made.
std::string makeTemporaryFolder() {
    char folder[kMaxPath] = {};
    const DWORD length = GetTempPathA(kMaxPath, folder);
    if (length == 0 || length >= static_cast<DWORD>(kMaxPath)) {
        return {};
    }
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/') {
        pattern += '/';
    }
    pattern += "pdffilter-load-XXXXXX";
    // mkdtemp writes the chosen characters over the X's in pattern itself, so pattern is then the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// The folder holds only the files its worker made, none of them folders.
void removeTemporaryFolder(const std::string& folder) {
    if (DIR* listing = opendir(folder.c_str()); listing != nullptr) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                (void)unlink((folder + "/" + name).c_str());
            }
        }
        closedir(listing);
    }
    (void)rmdir(folder.c_str());
}

// The host's environment with TMPDIR naming the worker's own folder.
std::vector<std::string> workerEnvironment(const std::string& temporaryFolder) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // The equals sign is part of the test, so a variable such as TMPDIR2 is passed on.
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) {
            entries.emplace_back(*entry);
        }
    }
    entries.push_back("TMPDIR=" + temporaryFolder);
    return entries;
}

} // namespace

std::string workerProgramPath() {
    const std::string folder = ownFolder();
    if (folder.empty()) {
        return {};
    }
    for (const std::string& candidate : {folder + "/pdffilter/" + loadworker::kProgramName,
                                         folder + "/" + loadworker::kProgramName}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

bool WorkerProcess::start(int input) {
    if (pid_ != -1) {
        return false;
    }
    const std::string program = workerProgramPath();
    if (program.empty()) {
        failure_ = std::string(loadworker::kProgramName) + " is not beside the filter";
        return false;
    }
    temporaryFolder_ = makeTemporaryFolder();
    if (temporaryFolder_.empty()) {
        failure_ = std::string("no folder for its temporary files: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> environment = workerEnvironment(temporaryFolder_);
    std::vector<char*> environmentPointers;
    environmentPointers.reserve(environment.size() + 1);
    for (std::string& entry : environment) {
        // These pointers lead into environment, which must stay unchanged until posix_spawn
        // returns.
        environmentPointers.push_back(entry.data());
    }
    environmentPointers.push_back(nullptr);
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure_ = std::string("no channel to it: ") + std::strerror(errno);
        return false;
    }
    channel_ = ends[0];
    // Above every number the child's file actions write.
    const int childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
    if (childEnd < 0) {
        failure_ = std::string("no channel to it: ") + std::strerror(errno);
        return false;
    }
    const int childInput = input >= 0 ? fcntl(input, F_DUPFD_CLOEXEC, 10) : -1;
    SpawnSetup setup;
    int spawned = errno;
    if ((input < 0 || childInput >= 0) && prepare(&setup, childEnd, childInput)) {
        char* arguments[] = {const_cast<char*>(loadworker::kProgramName), nullptr};
        pid_t pid = -1;
        // posix_spawn gives its error as the return value, which is why spawned and not errno
        // feeds the text below.
        spawned = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, arguments,
                              environmentPointers.data());
        if (spawned == 0) {
            pid_ = pid;
        }
    }
    // The host must not keep the worker's end: with it open, recv on the channel would not report
    // that the worker has gone.
    close(childEnd);
    if (childInput >= 0) {
        close(childInput);
    }
    if (pid_ == -1) {
        failure_ = program + ": " + std::strerror(spawned != 0 ? spawned : EINVAL);
    }
    return pid_ != -1;
}

std::string WorkerProcess::reapEnded() {
    if (pid_ <= 0) {
        return "not started";
    }
    // It closed its channel on its way out: its end follows at once, unless
    // it closed the channel and went on, which it never does by itself.
    constexpr int kWaitRounds = 50;
    // 50 rounds of 10000 microseconds wait about half a second in all before the process is
    // killed.
    constexpr useconds_t kRoundMicroseconds = 10000;
    int status = 0;
    pid_t reaped = 0;
    for (int round = 0; round < kWaitRounds && reaped == 0; ++round) {
        reaped = waitpid(pid_, &status, WNOHANG);
        if (reaped == 0) {
            usleep(kRoundMicroseconds);
        } else if (reaped < 0 && errno == EINTR) {
            reaped = 0;
        }
    }
    std::string how;
    if (reaped == 0) {
        (void)kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        how = "stopped answering";
    } else if (reaped < 0) {
        how = "ended";
    } else if (WIFSIGNALED(status)) {
        how = "was killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        how = "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    // The number is free for reuse once the process is reaped; clearing it keeps the destructor
    // from killing an unrelated process.
    pid_ = -1;
    return how;
}

WorkerProcess::~WorkerProcess() {
    // Kill, reap, then remove the folder: a live worker could still add files while they are being
    // deleted, and rmdir fails on a folder that is not empty.
    if (pid_ > 0) {
        (void)kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (channel_ >= 0) {
        close(channel_);
    }
    if (!temporaryFolder_.empty()) {
        removeTemporaryFolder(temporaryFolder_);
    }
}
