/*
 * Runs clean-up actions when a signal ends the tool. Actions sit in one registry, guarded by one
 * mutex: CleanupOnInterrupt adds and removes them, InterruptionsDeferred holds the mutex to keep
 * the signal thread waiting, and that thread takes it for good before running them.
 * InstallInterruptHandling() must come first, since it fills the signal set that
 * PrepareChildSignals() later reads.
 */
#include "interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <thread>

namespace tavproof {

namespace {

// Made once and never destroyed: the signal thread may use it while exit() runs.
struct Registry {
    // Recursive because a thread that holds InterruptionsDeferred may also create or destroy a
    // CleanupOnInterrupt, as OutputTarget does; a plain mutex would deadlock there.
    std::recursive_mutex mutex;
    // Ordered by id, and ids only grow, so walking it backwards gives the newest action first.
    std::map<uint64_t, std::function<void()>> actions;
    uint64_t nextId = 1;
    sigset_t handled;  // the signals the signal thread waits for
};

Registry& TheRegistry() {
    static Registry* registry = [] {
        auto* made = new Registry;
        sigemptyset(&made->handled);
        return made;
    }();
    return *registry;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// Ends the process with _exit(), so neither destructors nor exit handlers run beside the actions.
// SIGINT, number 2, gives exit code 130.
[[noreturn]] void WaitAndCleanUp(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    Registry& registry = TheRegistry();
    // Held until the process ends: nothing unregisters or commits after this point.
    registry.mutex.lock();
    // Newest first, as destructors would have run.
    for (auto action = registry.actions.rbegin(); action != registry.actions.rend(); ++action) {
        // One failing action must not keep the others from running, and an exception leaving the
        // thread would terminate the program.
        try {
            action->second();
        } catch (...) {
        }
    }
    ::_exit(128 + signal);
}

}  // namespace

void InstallInterruptHandling() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        Registry& registry = TheRegistry();
        for (const int signal : kHandledSignals) {
            struct sigaction current {};
            // A null new action only queries. A signal skipped here is not blocked or waited for,
            // and PrepareChildSignals() leaves it ignored in the child too.
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sigaddset(&registry.handled, signal);
        }
        for (const int signal : kIgnoredSignals) ::signal(signal, SIG_IGN);
        ::pthread_sigmask(SIG_BLOCK, &registry.handled, nullptr);
        // Started after the mask is set, so the thread inherits the blocked signals, as sigwait()
        // requires.
        std::thread(WaitAndCleanUp, registry.handled).detach();
    });
}

CleanupOnInterrupt::CleanupOnInterrupt(std::function<void()> action) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    id_ = registry.nextId++;
    registry.actions.emplace(id_, std::move(action));
}

CleanupOnInterrupt::~CleanupOnInterrupt() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.actions.erase(id_);
}

InterruptionsDeferred::InterruptionsDeferred() : lock_(TheRegistry().mutex) {}

InterruptionsDeferred::~InterruptionsDeferred() = default;

int PrepareChildSignals(posix_spawnattr_t& attributes) {
    sigset_t empty, defaults;
    sigemptyset(&empty);
    defaults = TheRegistry().handled;
    for (const int signal : kIgnoredSignals) sigaddset(&defaults, signal);
    if (const int error = posix_spawnattr_setsigmask(&attributes, &empty)) return error;
    if (const int error = posix_spawnattr_setsigdefault(&attributes, &defaults)) return error;
    short flags = 0;
    // The flags already set are read first and kept, so the caller's own settings survive.
    if (const int error = posix_spawnattr_getflags(&attributes, &flags)) return error;
    return posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

}  // namespace tavproof
