// Inputs that are not regular files, through the built tool: each is refused at once with one
// line naming it and what it is, and "--inks -" reads standard input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device_nodes.h"
#include "end_to_end.h"

namespace tavprooftest {
namespace {

namespace fs = std::filesystem;

// Unblocks a tool stuck opening one of `fifos` (it would otherwise hang the test for good):
// after a while, each FIFO gets a writer that closes at once, so the tool reads an empty file.
class FifoWatchdog {
public:
    // The thread gets its own copy of the paths, so it relies on nothing the caller keeps. It
    // first waits out a grace period, then pokes the FIFOs until it is told to stop. Destroying
    // the watchdog requests that stop and joins, which takes about one 20 ms sleep.
    explicit FifoWatchdog(std::vector<std::string> fifos)
        : thread_([this, fifos = std::move(fifos)](std::stop_token stop) {
              // Ten seconds is far longer than a refusal takes, so a tool that behaves ends before
              // any FIFO is touched. The deadline uses the steady clock, which changes of the
              // system time do not move.
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!stop.stop_requested() && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              while (!stop.stop_requested()) {
                  for (const std::string& fifo : fifos) {
                      // A non-blocking open for writing fails with ENXIO while nobody has the FIFO
                      // open for reading. A valid descriptor therefore proves that some process is
                      // sitting on the read end, and only then is the flag set.
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) {
                          fired_ = true;
                          ::close(fd);
                      }
                  }
                  // The loop goes on after firing, because a tool that got its empty file may open
                  // the FIFO again and block once more.
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    bool Fired() const { return fired_; }

private:
    // Declared before the thread so that it is initialized before the thread starts and outlives
    // it: members are destroyed in reverse order, and the jthread joins first.
    std::atomic<bool> fired_{false};
    std::jthread thread_;
};

class InputFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
        fs::create_directory(File("folder"));
        std::ofstream(File("inks.txt")) << "Warm Red=lab:48,68,48\n";
    }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // The run fails at once with exactly this line and writes nothing.
    void ExpectRefused(std::vector<std::string> arguments, const std::string& line, int exitCode = 1) {
        SCOPED_TRACE(line);
        // Callers pass only the inputs. The output is added here, so the last check can tell
        // whether a refused run wrote anything.
        arguments.insert(arguments.end(), {"--out", File("out.png")});
        // Must exist before the tool starts, since the call below returns only when the tool has
        // ended.
        const FifoWatchdog watchdog({File("fifo")});
        const ToolRun run = Proof(arguments);
        EXPECT_FALSE(watchdog.Fired()) << "the tool blocked opening a FIFO";
        EXPECT_EQ(run.exitCode, exitCode);
        EXPECT_EQ(run.err, "tav-proof: " + line + "\n");
        EXPECT_FALSE(fs::exists(File("out.png")));
    }

    TempDir dir_;
};

TEST_F(InputFilesTest, AFifoOrADirectoryIsRefusedAsEveryKindOfInput) {
    const std::string inks = "--inks=" + File("inks.txt");
    for (const char* name : {"fifo", "folder"}) {
        const std::string path = File(name);
        const std::string kind = std::string(name) == "fifo" ? "a FIFO" : "a directory";
        ExpectRefused({inks, "--image", path}, path + ": is " + kind + ", not a TIFF file");
        ExpectRefused({inks, "--separation", "Cyan=" + path}, path + ": is " + kind + ", not a TIFF file");
        // Only an ink list can come from standard input, so only this message has the hint, and
        // only for a FIFO: a directory could not be piped in.
        ExpectRefused({"--inks", path}, path + ": is " + kind + ", not an ink list" +
                                            (kind == "a FIFO" ? " (give standard input as -)" : ""));
        ExpectRefused({"--process-profile", path}, path + ": is " + kind + ", not an ICC profile");
        ExpectRefused({"--output-profile", path}, path + ": is " + kind + ", not an ICC profile");
        ExpectRefused({"--plugin", path}, path + ": is " + kind + ", not a plug-in library");
    }
    // A link to a FIFO is the FIFO.
    fs::create_symlink(File("fifo"), File("link.tif"));
    ExpectRefused({inks, "--image", File("link.tif")}, File("link.tif") + ": is a FIFO, not a TIFF file");
}

TEST_F(InputFilesTest, ADeviceIsRefusedAsAnInput) {
    if (const std::string why = AllowDevicesIn(File("")); !why.empty()) GTEST_SKIP() << why;
    // Has to come after the call above, which may mount a tmpfs over the directory and hide
    // whatever was made there before.
    ASSERT_EQ(MakeCharDevice(File("null"), kNullMajor, kNullMinor), "");
    ::mkfifo(File("fifo").c_str(), 0600);  // the tmpfs, if one was mounted, hides the first
    // The ink is given on the command line because the ink list from SetUp may be hidden by that
    // mount.
    ExpectRefused({"--ink", "Warm Red=lab:48,68,48", "--image", File("null")},
                  File("null") + ": is a character device, not a TIFF file");
    ExpectRefused({"--process-profile", File("null")}, File("null") + ": is a character device, not an ICC profile");
}

TEST_F(InputFilesTest, DashReadsTheInkListFromStandardInput) {
    RunSetup setup;
    setup.input = "# inks from a pipe\nWarm Red=lab:48,68,48\nSea Green=lab:55,-40,10@0.5\n";
    const ToolRun run = RunToolWith(TAV_PROOF_PATH, {"--inks", "-", "--out", File("out.png")}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Sea Green"), std::string::npos) << run.out;
    EXPECT_TRUE(ReadPng(File("out.png")));

    // Two lab components instead of three; the message counts lines of standard input from 1, as
    // for a file.
    setup.input = "Warm Red=lab:48,68\n";
    const ToolRun bad = RunToolWith(TAV_PROOF_PATH, {"--inks", "-", "--out", File("bad.png")}, setup);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "tav-proof: standard input:1: lab takes 3 components, not 2\n");

    // The input is still the faulty list, so exit code 2 with this message also shows that the
    // repeated option is caught before the list is judged, which would end with 1.
    const ToolRun twice = RunToolWith(TAV_PROOF_PATH, {"--inks", "-", "--inks", "-", "--out", File("twice.png")}, setup);
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(twice.err, "tav-proof: --inks -: standard input given twice; it can be read only once\n");
    EXPECT_FALSE(fs::exists(File("bad.png")) || fs::exists(File("twice.png")));
}

}  // namespace
}  // namespace tavprooftest
