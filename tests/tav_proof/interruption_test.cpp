// Interrupting the built tool while it writes its PNG: the hidden temporary file is removed,
// an earlier output stays, and the exit status tells which signal ended the run. A file-size
// limit makes the write fail with a message instead of killing the tool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "end_to_end.h"
#include "test_tiff.h"

extern char** environ;

namespace tavprooftest {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Starts the tool with its output and errors in files and the signals it handles at their
// defaults, whatever the test runner set; answers the process id or -1.
pid_t StartTool(const std::vector<std::string>& arguments, const std::string& outFile, const std::string& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(TAV_PROOF_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, TAV_PROOF_PATH, &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The exit code of a finished process, or -1 when a signal killed it.
int WaitForExit(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until a file whose name starts with '.' is made in the watched directory.
bool WaitForHiddenFile(int watch, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    alignas(inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd wait{watch, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && event->name[0] == '.') return true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

class InterruptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One separation of noise: large enough that encoding its proof takes a while, and it
        // compresses badly, so the temporary file lives long.
        constexpr uint32_t kSide = 2400;
        std::mt19937 random(7);
        TestTiff noise;
        noise.width = kSide;
        noise.height = kSide;
        noise.photometric = 0;  // MINISWHITE
        noise.channels.push_back(MakeChannel(kSide, kSide, [&](uint32_t, uint32_t) { return random() & 0xff; }));
        ASSERT_TRUE(WriteTestTiff(dir_.File("noise.tif"), noise));
        ::mkdir(dir_.File("out").c_str(), 0700);
    }

    std::string Out(const std::string& name) const { return dir_.File("out/" + name); }
    std::vector<std::string> OutEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.File("out"))) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

TEST_F(InterruptionTest, ASignalDuringEncodingRemovesTheTemporaryAndKeepsTheEarlierFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::ofstream(Out("proof.png")) << "earlier";
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir_.File("out").c_str(), IN_CREATE), 0);
        const pid_t pid = StartTool({"--separation", "Cyan=" + dir_.File("noise.tif"), "--threads", "2", "--out",
                                     Out("proof.png")},
                                    dir_.File("stdout.txt"), dir_.File("stderr.txt"));
        ASSERT_GT(pid, 0);
        const bool appeared = WaitForHiddenFile(watch, std::chrono::seconds(120));
        ::close(watch);
        // Stopped first, so that the temporary is still being written when the signal comes.
        ::kill(pid, SIGSTOP);
        const std::vector<std::string> during = OutEntries();
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        const int exitCode = WaitForExit(pid);
        ASSERT_TRUE(appeared) << "no temporary file appeared; " << Contents(dir_.File("stderr.txt"));
        EXPECT_EQ(during.size(), 2u) << "the temporary file was not there when the signal was sent";
        EXPECT_EQ(exitCode, 128 + signal) << Contents(dir_.File("stderr.txt"));
        EXPECT_EQ(OutEntries(), std::vector<std::string>{"proof.png"});
        EXPECT_EQ(Contents(Out("proof.png")), "earlier");
    }
}

TEST_F(InterruptionTest, AFileSizeLimitFailsTheWriteAndLeavesNoTemporary) {
    // The limit is inherited at the start; the test process keeps it only that long.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 2000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const pid_t pid = StartTool({"--quiet", "--out", Out("chart.png")}, dir_.File("stdout.txt"), dir_.File("stderr.txt"));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid), 1);
    EXPECT_EQ(Contents(dir_.File("stderr.txt")), "tav-proof: " + Out("chart.png") + ": cannot write: File too large\n");
    EXPECT_EQ(OutEntries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavprooftest
