/*
 * Starts a program with its standard streams redirected, feeds it input, collects what it writes
 * and turns its wait status into a ToolRun. The public functions differ only in the RunSetup they
 * hand to Run. Run opens the channels, spawns the program, closes the program's ends, writes the
 * input, drains the output and then waits. The program's ends must be closed before draining,
 * since a write end still held here would keep a pipe from ever reporting its end. A descriptor is
 * set to -1 once closed or handed over, so that closeAll passes over it.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tavprooftest {

namespace {

// Reads both pipes to their ends without letting either fill up.
void Drain(int outFd, int errFd, ToolRun& run) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive while data is still waiting, so it leads to a read too; only a
            // read that yields nothing ends the channel.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, size_t(got));
            } else {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the other channel can go on alone. On
                // Linux a pseudo-terminal ends with a read error instead of 0, and both end up
                // here.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

// Opens a pseudo-terminal: [0] the side the test reads, [1] the side the tool writes to.
bool OpenTerminal(int fds[2]) {
    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0) return false;
    const char* name = ::grantpt(controller) == 0 && ::unlockpt(controller) == 0 ? ::ptsname(controller) : nullptr;
    const int terminal = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
    if (terminal < 0) {
        ::close(controller);
        return false;
    }
    fds[0] = controller;
    fds[1] = terminal;
    return true;
}

// A pipe, or a pseudo-terminal when asked: [0] the side the test uses, [1] the tool's side.
bool OpenChannel(int fds[2], bool terminal) { return terminal ? OpenTerminal(fds) : ::pipe(fds) == 0; }

// When a channel cannot be opened or the program cannot be started, the result keeps exitCode -1,
// the same value as for a crash.
ToolRun Run(const std::string& program, const std::vector<std::string>& arguments, const RunSetup& setup) {
    ToolRun run;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* fds : {outPipe, errPipe, inPipe})
            for (int i = 0; i < 2; ++i)
                if (fds[i] >= 0) ::close(fds[i]);
    };
    if ((setup.outFd < 0 && !OpenChannel(outPipe, setup.outOnTerminal)) || !OpenChannel(errPipe, setup.errOnTerminal) ||
        ::pipe(inPipe) != 0) {
        closeAll();
        return run;
    }
    // A tool that exits before reading its input (a usage error) closes the pipe under the
    // test's write: the test must see EPIPE, not die of SIGPIPE. The tool itself starts with
    // SIGPIPE at its default, as from a shell.
    static const bool sigpipeIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipeIgnored;
    // An ignored signal stays ignored across exec, so the child needs SIGPIPE reset explicitly.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, setup.outFd >= 0 ? setup.outFd : outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Runs after the dup2 actions, which need these descriptors. If the child kept the write end
    // of its own stdin, it would never see the end of its input. Numbers up to 2 are spared
    // because they are the streams just set up.
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
        if (fd > STDERR_FILENO) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int* end : {&outPipe[1], &errPipe[1], &inPipe[0]})
        if (*end >= 0) ::close(std::exchange(*end, -1));
    // posix_spawn returns the error number itself and does not use errno.
    if (spawned != 0) {
        closeAll();
        run.err = "cannot start " + program;
        return run;
    }
    for (size_t done = 0; done < setup.input.size();) {
        const ssize_t written = ::write(inPipe[1], setup.input.data() + done, setup.input.size() - done);
        if (written <= 0) break;
        done += size_t(written);
    }
    ::close(std::exchange(inPipe[1], -1));
    // With outFd given there is no pipe to read. One whose write end is already closed lets Drain
    // handle two channels as usual and leaves `out` empty.
    if (outPipe[0] < 0 && ::pipe(outPipe) == 0) ::close(std::exchange(outPipe[1], -1));  // at its end at once
    Drain(std::exchange(outPipe[0], -1), std::exchange(errPipe[0], -1), run);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments) {
    return Run(program, arguments, RunSetup{});
}

ToolRun RunToolOnTerminal(const std::string& program, const std::vector<std::string>& arguments) {
    RunSetup setup;
    setup.errOnTerminal = true;
    return Run(program, arguments, setup);
}

ToolRun RunToolWith(const std::string& program, const std::vector<std::string>& arguments, const RunSetup& setup) {
    return Run(program, arguments, setup);
}

}  // namespace tavprooftest
