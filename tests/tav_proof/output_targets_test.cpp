// Where --out writes, through the built tool: device nodes and FIFOs are written directly and
// stay what they are, symbolic links are followed, "-" is standard output, an input is never
// overwritten, the path is checked before any input is read, and a regular target is replaced
// whole or not at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device_nodes.h"
#include "end_to_end.h"
#include "icc_profiles.h"
#include "test_tiff.h"

namespace tavprooftest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a lost file shows up as a difference
// from its earlier, non-empty bytes.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Compares the eight signature bytes. None of them is zero, so a plain string literal can hold
// them, and the size check asks for at least one byte beyond them.
bool IsPng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

class OutputTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(File("inks.txt")) << "Warm Red=lab:48,68,48\n";
        TestTiff tiff;
        tiff.width = 6;
        tiff.height = 4;
        // Samples run from 0 to 5 * 40 + 4 = 204, so they fit in a byte, and each channel differs
        // from the others by its index.
        for (size_t c = 0; c < 5; ++c) tiff.channels.push_back(MakeChannel(6, 4, [&](uint32_t x, uint32_t) { return x * 40 + c; }));
        // One extra sample for the fifth channel, the spot ink after the four process inks.
        tiff.extraSamples = {0};
        tiff.inkNames = std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black", "Warm Red"};
        ASSERT_TRUE(WriteTestTiff(File("job.tif"), tiff));
        // Starts as a copy of the five-channel picture and is cut down to its first channel. The
        // extra sample and the ink names have to go too, or they would describe channels that are
        // no longer there.
        TestTiff gray = tiff;
        gray.photometric = 0;  // MINISWHITE
        gray.channels.resize(1);
        gray.extraSamples.clear();
        gray.inkNames.reset();
        ASSERT_TRUE(WriteTestTiff(File("cyan.tif"), gray));
        const std::vector<uint8_t> srgb = tavproof::SrgbProfile();
        std::ofstream(File("srgb.icc"), std::ios::binary).write(reinterpret_cast<const char*>(srgb.data()), std::streamsize(srgb.size()));
        // The tests aim --out at this profile, so they work on a copy; a tool that did overwrite
        // its input would destroy only that.
        fs::copy_file(kProcessProfile, File("press.icc"));
    }

    std::string File(const std::string& name) const { return dir_.File(name); }
    // A small proof of the chart with --out `out`.
    static ToolRun ProofTo(const std::string& out, std::vector<std::string> extra = {}) {
        // No image is given, so the chart is drawn. The fixed options follow the extra ones, and a
        // test can add inks or further outputs through `extra`.
        extra.insert(extra.end(), {"--ink", "Warm Red=lab:48,68,48", "--out", out});
        return Proof(extra);
    }
    static bool IsCharDevice(const std::string& path) {
        // lstat looks at the name itself, so a regular file or a link put in the place of the node
        // is noticed instead of being followed.
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
    }

    TempDir dir_;
};

TEST_F(OutputTargetsTest, DeviceNodesAreWrittenDirectlyAndStayDevices) {
    // Making device nodes needs rights that not every test machine grants; a non-empty answer is
    // the reason to skip. Everything else in the directory is made after this call, which may
    // mount a file system over it.
    if (const std::string why = AllowDevicesIn(File("")); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(MakeCharDevice(File("null"), kNullMajor, kNullMinor), "");
    ASSERT_EQ(MakeCharDevice(File("full"), kFullMajor, kFullMinor), "");
    fs::create_symlink(File("null"), File("link-to-null"));
    // A relative link is resolved from the directory it lies in, not from the tool's working
    // directory. The link above is absolute, so both forms are covered.
    fs::create_symlink("full", File("link-to-full"));
    // Taken once the nodes and links are all in place, so any later difference comes from the
    // tool.
    const std::vector<std::string> before = dir_.Entries();
    struct Case {
        std::string out;
        int exitCode;
        std::string err;  // the whole of stderr
    };
    // The full device accepts the open and fails each write with ENOSPC, which exercises the error
    // path of a direct write. Through a link, the message names the link as it was given, not the
    // device behind it.
    const Case cases[] = {
        {File("null"), 0, ""},
        {File("link-to-null"), 0, ""},
        {File("full"), 1, "tav-proof: " + File("full") + ": cannot write: No space left on device\n"},
        {File("link-to-full"), 1, "tav-proof: " + File("link-to-full") + ": cannot write: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const ToolRun run = ProofTo(c.out, {"--quiet"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err, c.err);
        // Checks both nodes after every run. A tool that wrote a temporary file and renamed it
        // over the target would leave a regular file here.
        EXPECT_TRUE(IsCharDevice(File("null")) && IsCharDevice(File("full"))) << "a device node was replaced";
        EXPECT_TRUE(fs::is_symlink(File("link-to-null")) && fs::is_symlink(File("link-to-full")));
        EXPECT_EQ(dir_.Entries(), before) << "a temporary file was made or left";
    }
}

TEST_F(OutputTargetsTest, AFifoGetsTheWholePngAndStaysAFifo) {
    ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
    // The reader never blocks for good: if the tool wrote elsewhere, it stops once the tool is done.
    std::string received;
    // Set by the test thread and polled by the reader, hence atomic.
    std::atomic<bool> toolDone{false};
    std::thread reader([&] {
        // Opening a FIFO for reading without blocking succeeds even before a writer has come. A
        // blocking open would wait for good if the tool never opened the pipe.
        const int fd = ::open(File("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        // A read of 0 bytes means either that no writer has come yet or that the last one has
        // closed. Having received data before tells the two apart.
        for (bool writerSeen = false; fd >= 0;) {
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
            // Data is taken before the stop conditions are looked at, so bytes still in the pipe
            // are drained even when the tool has already ended. With a writer connected but silent
            // the read gives -1, and the loop goes on until the tool is done.
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                received.append(buffer, size_t(got));
                writerSeen = true;
            } else if ((got == 0 && writerSeen) || (got <= 0 && toolDone)) {
                break;
            }
        }
        if (fd >= 0) ::close(fd);
    });
    const ToolRun run = ProofTo(File("pipe"), {"--quiet"});
    // Must be set before the join: if no byte ever arrived, this flag is the only thing that ends
    // the reader's loop.
    toolDone = true;
    reader.join();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat status {};
    ASSERT_EQ(::lstat(File("pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    std::ofstream(File("received.png"), std::ios::binary) << received;
    const auto fromFifo = ReadPng(File("received.png"));
    // The same proof written to a regular file serves as the reference, so the comparison shows
    // that the pipe lost or added nothing in the picture.
    const PngPicture fromFile = ProofToPng({"--quiet", "--ink", "Warm Red=lab:48,68,48"}, File("file.png"));
    ASSERT_TRUE(fromFifo) << "the FIFO did not get a PNG (" << received.size() << " bytes)";
    EXPECT_EQ(fromFifo->pixels, fromFile.pixels);
}

TEST_F(OutputTargetsTest, DashWritesThePngToStdoutAndTheTextsToStderr) {
    // Runs without --quiet on purpose, since the texts have to exist to show where they go.
    const ToolRun run = ProofTo("-");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The signature has to be the very first output; a line of text printed ahead of it would
    // spoil the picture for whoever reads the pipe.
    ASSERT_TRUE(IsPng(run.out)) << run.out.substr(0, 40);
    std::ofstream(File("stdout.png"), std::ios::binary) << run.out;
    const auto picture = ReadPng(File("stdout.png"));
    ASSERT_TRUE(picture);
    EXPECT_NE(run.err.find("wrote - (" + std::to_string(picture->width) + " x "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Warm Red"), std::string::npos) << "the chart legend goes to stderr too";
    // The one name beyond those from SetUp is the file this test wrote itself.
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"cyan.tif", "inks.txt", "job.tif", "press.icc", "srgb.icc", "stdout.png"}));

    RunSetup terminal;
    // Makes standard output look like a terminal to the tool, which then has to refuse as a usage
    // error instead of filling the screen with binary data.
    terminal.outOnTerminal = true;
    const ToolRun onTerminal = RunToolWith(TAV_PROOF_PATH, {"--out", "-"}, terminal);
    EXPECT_EQ(onTerminal.exitCode, 2);
    EXPECT_EQ(onTerminal.err, "tav-proof: --out -: standard output is a terminal; send it to a file or a pipe\n");
    EXPECT_FALSE(IsPng(onTerminal.out));
}

TEST_F(OutputTargetsTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
    fs::create_symlink(File("job.tif"), File("job-link.png"));
    // A hard link has another name but is the same file, so comparing path strings would not find
    // it.
    fs::create_hard_link(File("inks.txt"), File("inks-again.txt"));
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string input;  // the file that must keep its bytes
        std::string named;  // how the message names the input
    };
    const std::string inks = File("inks.txt");
    // The message repeats the output as the user spelled it and the input as it was given with its
    // option. For a separation that is the path alone, without the "C=" before it.
    const Case cases[] = {
        {{"--inks", inks, "--image", File("job.tif")}, File("job.tif"), File("job.tif"), "--image " + File("job.tif")},
        {{"--inks", inks, "--image", File("job.tif")}, File("job-link.png"), File("job.tif"), "--image " + File("job.tif")},
        {{"--inks", inks, "--separation", "C=" + File("cyan.tif")}, File("cyan.tif"), File("cyan.tif"),
         "--separation " + File("cyan.tif")},
        {{"--inks", inks}, inks, inks, "--inks " + inks},
        {{"--inks", inks}, File("inks-again.txt"), inks, "--inks " + inks},
        {{"--process-profile", File("press.icc")}, File("press.icc"), File("press.icc"), "--process-profile " + File("press.icc")},
        {{"--output-profile", File("srgb.icc")}, File("srgb.icc"), File("srgb.icc"), "--output-profile " + File("srgb.icc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // Read anew for each case, since several cases share an input and each must leave it as it
        // was.
        const std::string before = Contents(c.input);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--out", c.out});
        const ToolRun run = Proof(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "tav-proof: " + c.out + ": is the input given with " + c.named +
                               "; write the output to another file\n");
        EXPECT_EQ(Contents(c.input), before);
    }
    // The link itself must survive as well as the file it leads to.
    EXPECT_TRUE(fs::is_symlink(File("job-link.png")));
}

TEST_F(OutputTargetsTest, TwoOutputsNamingOneFileAreRefusedHoweverItIsSpelled) {
    // Needed for the spellings with "sub/..", which resolve only when that directory exists.
    fs::create_directory(File("sub"));
    std::ofstream(File("old.png")) << "earlier";
    // An existing file can be recognized by its identity on disk, whatever it is called. The
    // new.png of the other cases does not exist yet, so there the tool has to compare where the
    // paths lead.
    fs::create_hard_link(File("old.png"), File("hard.png"));
    // Dangles, because new.png is never made: the link must still count as naming that file.
    fs::create_symlink(File("new.png"), File("to-new.png"));
    const std::vector<std::string> before = dir_.Entries();
    struct Case {
        std::string out;
        std::string option;  // the second output's option and value
        std::string value;
    };
    const Case cases[] = {
        {File("new.png"), "--tac-map", File("new.png")},
        {File("new.png"), "--tac-map", File("") + "./new.png"},
        {File("new.png"), "--plate", "Black=" + File("sub/../new.png")},
        {File("new.png"), "--report-json", File("to-new.png")},
        {File("old.png"), "--plate", "Black=" + File("hard.png")},
        {File("old.png"), "--tac-map", File("sub/../old.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.value);
        const ToolRun run = ProofTo(c.out, {c.option, c.value});
        EXPECT_EQ(run.exitCode, 2);
        // One line naming either spelling: which of the two comes first is the tool's choice.
        const std::string second = c.value.substr(c.value.find('/'));
        // Cutting at the first slash turns "Black=/dir/new.png" into "/dir/new.png" and leaves a
        // value that is already an absolute path whole.
        EXPECT_TRUE(run.err == "tav-proof: " + c.out + ": written twice (give each output its own file)\n" ||
                    run.err == "tav-proof: " + second + ": written twice (give each output its own file)\n")
            << run.err;
        // Refused before either output is started, so not even the first of the two may appear.
        EXPECT_EQ(dir_.Entries(), before) << "a file was written";
        EXPECT_EQ(Contents(File("old.png")), "earlier");
    }
}

TEST_F(OutputTargetsTest, ASymlinkIsFollowedAndStaysALink) {
    fs::create_directory(File("real"));
    std::ofstream(File("real/proof.png")) << "earlier";
    // Relative to the directory of the link. A tool that used the link text as it stands would
    // look for "real" in its working directory.
    fs::create_symlink("real/proof.png", File("relative-link.png"));
    // Points to a file that is not there yet, so writing through the link has to create the target
    // instead of failing or replacing the link.
    fs::create_symlink(File("real/new.png"), File("dangling-link.png"));
    for (const auto& [link, target] : {std::pair{File("relative-link.png"), File("real/proof.png")},
                                      std::pair{File("dangling-link.png"), File("real/new.png")}}) {
        SCOPED_TRACE(link);
        const ToolRun run = ProofTo(link, {"--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(ReadPng(target)) << "the file the link names holds no PNG";
    }
    // Lists only the top level, where "real" counts as one entry; its content is counted
    // separately below.
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"cyan.tif", "dangling-link.png", "inks.txt", "job.tif", "press.icc",
                                                         "real", "relative-link.png", "srgb.icc"}))
        << "a temporary file was left beside the link";
    // The two files are proof.png, replaced, and new.png, created.
    EXPECT_EQ(std::distance(fs::directory_iterator(File("real")), fs::directory_iterator()), 2)
        << "a temporary file was left beside the target";
}

TEST_F(OutputTargetsTest, AnUnusableOutputPathFailsBeforeAnyInputIsRead) {
    fs::create_directory(File("taken"));
    std::ofstream(File("plain.txt")) << "text";
    // The two links point at each other, so following either one never ends and the system gives
    // up with ELOOP.
    fs::create_symlink("loop-b", File("loop-a"));
    fs::create_symlink("loop-a", File("loop-b"));
    struct Case {
        std::string out;
        std::string reason;
    };
    // A trailing slash asks for a directory, which is why the missing name with a slash is
    // reported like an existing one. The last name has 256 characters, one more than the 255 bytes
    // a Linux file name commonly may have.
    const Case cases[] = {
        {File("no-such-dir/out.png"), "No such file or directory"},
        {File("taken"), "Is a directory"},
        {File("taken") + "/", "Is a directory"},
        {File("missing") + "/", "Is a directory"},
        {File("plain.txt/out.png"), "Not a directory"},
        {File("loop-a"), "Too many levels of symbolic links"},
        {File(std::string(256, 'x')), "File name too long"},
    };
    const std::vector<std::string> before = dir_.Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // The image does not exist: a check made after reading inputs would report it instead.
        const ToolRun run = Proof({"--image", File("missing.tif"), "--out", c.out});
        // Exit code 1, as for other failures to read or write, and not the 2 that the refused
        // combinations of options above end with.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "tav-proof: " + c.out + ": cannot write: " + c.reason + "\n");
        EXPECT_EQ(dir_.Entries(), before);
    }
}

TEST_F(OutputTargetsTest, NamesUpToTheLongestAFileSystemTakesAreWritten) {
    // The lengths count the whole name: for 255 that is 251 letters and the four of ".png". So
    // close to the limit there is no room to make a temporary name by simply adding to the final
    // one.
    for (const size_t length : {248u, 251u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'n') + ".png";
        const ToolRun run = ProofTo(File(name), {"--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(ReadPng(File(name)));
        fs::remove(File(name));
    }
    // A name of multi-byte characters: the temporary is cut at a character, and still works.
    std::string wide;
    while (wide.size() + 2 <= 251) wide += "\xc3\xa9";
    // Each character takes two bytes, so the loop stops at 250 bytes, or 125 characters; with
    // ".png" the name has 254. A cut at an odd byte would split a character.
    const ToolRun run = ProofTo(File(wide + ".png"), {"--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(OutputTargetsTest, ARegularTargetIsReplacedWholeOrNotAtAll) {
    // A failed run leaves the earlier file; a good one replaces it, with the usual permissions.
    std::ofstream(File("proof.png")) << "earlier";
    // Fails with an input that exists and a target that could be written, so it is the failed run
    // itself that must leave the earlier bytes alone.
    const ToolRun failed = Proof({"--image", File("cyan.tif"), "--out", File("proof.png")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(Contents(File("proof.png")), "earlier");
    const ToolRun good = ProofTo(File("proof.png"), {"--quiet"});
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_TRUE(ReadPng(File("proof.png")));
    // The mask can be read only by setting it, so it is put to 0 and restored at once. This is
    // done before the threads below start, because the mask belongs to the whole process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives 0644. Temporary files are often made with 0600, and a rename would carry
    // that over to the finished file.
    EXPECT_EQ(fs::status(File("proof.png")).permissions(), fs::perms(0666 & ~mask));

    // Two runs at once on one name leave one whole file and nothing else.
    ToolRun runs[2];
    {
        // The jthreads join at the end of this block, so both results are complete when they are
        // read below. Each thread writes only its own element.
        std::jthread first([&] { runs[0] = ProofTo(File("both.png"), {"--quiet", "--ink", "Blue=lab:30,10,-50"}); });
        std::jthread second([&] { runs[1] = ProofTo(File("both.png"), {"--quiet"}); });
    }
    EXPECT_EQ(runs[0].exitCode, 0) << runs[0].err;
    EXPECT_EQ(runs[1].exitCode, 0) << runs[1].err;
    // Either run may win. What counts is that the file decodes, which a mix of two writers sharing
    // one temporary file would not.
    const auto both = ReadPng(File("both.png"));
    ASSERT_TRUE(both);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"both.png", "cyan.tif", "inks.txt", "job.tif", "press.icc",
                                                         "proof.png", "srgb.icc"}));
}

TEST_F(OutputTargetsTest, IdenticalRunsWriteIdenticalBytes) {
    // The runs lie in different seconds, as the clock stamps go.
    const std::vector<std::string> arguments = {"--quiet", "--inks", File("inks.txt"), "--image", File("job.tif")};
    ASSERT_EQ(Proof([&] { auto a = arguments; a.insert(a.end(), {"--out", File("first.png")}); return a; }()).exitCode, 0);
    // Taken after the first run has ended. Once the clock shows another second, the second run is
    // sure to start later, so a time stored in the file would make the bytes differ.
    const std::time_t first = std::time(nullptr);
    while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(Proof([&] { auto a = arguments; a.insert(a.end(), {"--out", File("second.png")}); return a; }()).exitCode, 0);
    const std::string bytes = Contents(File("first.png"));
    EXPECT_TRUE(IsPng(bytes));
    // Compared as a bool so that a failure prints this short text and not two binary files.
    EXPECT_TRUE(bytes == Contents(File("second.png"))) << "the two files differ";
}

TEST_F(OutputTargetsTest, ALegendThatCannotBeWrittenFailsTheRunBeforeTheOutputIsPlaced) {
    if (const std::string why = AllowDevicesIn(File("")); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(MakeCharDevice(File("full"), kFullMajor, kFullMinor), "");
    // Opening succeeds; only writing to it fails. The descriptor becomes the tool's standard
    // output below.
    const int full = ::open(File("full").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const std::vector<std::string> before = dir_.Entries();
    RunSetup setup;
    setup.outFd = full;
    // Without --quiet the legend goes to standard output, where the first flush to the device
    // fails.
    const ToolRun run = RunToolWith(TAV_PROOF_PATH, {"--out", File("chart.png")}, setup);
    ::close(full);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tav-proof: standard output: cannot write: No space left on device\n");
    // The picture itself could have been written, but a run that reports failure must not leave a
    // new output behind.
    EXPECT_FALSE(fs::exists(File("chart.png")));
    EXPECT_EQ(dir_.Entries(), before) << "a temporary file was left";
}

}  // namespace
}  // namespace tavprooftest
