// What happens when the tool is interrupted (SIGINT, SIGTERM, SIGHUP): the signals are
// blocked in every thread and one thread waits for them with sigwait(), so the clean-up runs
// as ordinary code rather than in a signal handler. It runs every registered clean-up action
// (removing temporary files, stopping child processes) and exits with 128 + the signal.
// SIGPIPE and SIGXFSZ are ignored, so a write to a closed pipe or beyond the file-size limit
// fails with EPIPE or EFBIG and is reported like any other write error.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace tavproof {

// Call first in main, before any other thread starts (the signal mask is inherited by the
// threads made afterwards). A signal the tool was started with ignored (nohup, a background
// job of a non-interactive shell) stays ignored. Calling it again does nothing.
void InstallInterruptHandling();

// Registers an action to run if the tool is interrupted while this object lives. The action
// runs on the signal thread while the rest of the program may still be running: it must only
// touch what it captured (a path to unlink, a process id to kill).
class CleanupOnInterrupt {
public:
    explicit CleanupOnInterrupt(std::function<void()> action);
    // Unregisters; if the action is running just then, waits for the exit it leads to.
    ~CleanupOnInterrupt();
    CleanupOnInterrupt(const CleanupOnInterrupt&) = delete;
    CleanupOnInterrupt& operator=(const CleanupOnInterrupt&) = delete;

private:
    uint64_t id_;
};

// Holds off the clean-up while a step that must not be cut in half runs (renaming the
// finished output into place): an interruption that arrives meanwhile is handled right after.
class InterruptionsDeferred {
public:
    InterruptionsDeferred();
    ~InterruptionsDeferred();
    InterruptionsDeferred(const InterruptionsDeferred&) = delete;
    InterruptionsDeferred& operator=(const InterruptionsDeferred&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
};

// Sets up a child process (Ghostscript) to start with an empty signal mask and the default
// actions for the signals this tool blocks or ignores, which it would otherwise inherit.
// Answers 0 or the error number of the posix_spawnattr call that failed.
int PrepareChildSignals(posix_spawnattr_t& attributes);

}  // namespace tavproof
