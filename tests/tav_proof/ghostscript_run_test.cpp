// Ghostscript as a child process: what it is given, how its output is judged, and what
// happens when it fails, hangs or dies. Stand-in programs (small shell scripts) play the
// failing Ghostscript; the real one reads a file through a hostile path.
#include "ghostscript_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plate_files.h"
#include "tiff_input.h"
#include "temp_dir.h"
#include "test_pdf.h"
#include "tool_error.h"
#include "support/test_files.h"

namespace tavproof {
namespace {

using tavprooftest::TempDir;

// Checks the Ghostscript step from both ends: functions that build the arguments and read the
// output text, and RunGhostscript itself with a child process. Run tests make a temporary
// directory, fill a GhostscriptJob through JobIn, and start either the installed program or a
// shell script written by WriteScript; some scripts leave their findings as files under TMPDIR,
// which the test reads back afterwards. Error messages come back as text through FailureOf. The
// last tests cover the plate file names that link an ink's name to its image.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty text, not an error; the timeout test uses this
    // to see that a process has left /proc.
    text << file.rdbuf();
    return text.str();
}

// A stand-in Ghostscript: a shell script with this body.
std::string WriteScript(const TempDir& dir, const std::string& body) {
    const std::string path = dir.File("fake-gs");
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is started; Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// Fills in paths only and leaves page, resolution, box and timeout at their defaults. The PDF
// itself is not created: scripts do not need it, but a test of the real program must write it
// first. Use one job per directory, because the script and the plate directory have fixed names.
GhostscriptJob JobIn(const TempDir& dir, const std::string& program) {
    GhostscriptJob job;
    job.program = program;
    job.pdfPath = dir.File("job.pdf");
    job.processProfile = tavtest::kPressProfilePath;
    job.plateDirectory = dir.File("plates");
    // This becomes the child's TMPDIR, so a script's "$TMPDIR/env.txt" is the same file as
    // dir.File("env.txt").
    job.temporaryDirectory = dir.File("");
    std::filesystem::create_directory(job.plateDirectory);
    return job;
}

// The message RunGhostscript throws, or "" when it does not throw.
std::string FailureOf(const GhostscriptJob& job) {
    try {
        RunGhostscript(job, "job.pdf");
    } catch (const ToolError& error) {
        return error.what();
    }
    return "";
}

TEST(GhostscriptOutputTest, SeparationColorsAreReadFromTheEndOfTheirLines) {
    // Five candidates, of which three count. The second has a line break, a quote and a tab inside
    // its name, so neither lines nor the first closing quote can delimit it. The third does not
    // begin a line, and the fourth has a component of 99999, above the full scale of 32760. The
    // last has a byte that is not valid UTF-8 and must survive unchanged.
    const std::string err =
        "%%SeparationColor: \"Warm Red\" 100% ink = 2664 32542 32610 360 CMYK\n"
        "%%SeparationColor: \"a\nb\"c\td\" 100% ink = 0 16380 32760 0 CMYK\n"
        "noise %%SeparationColor: \"not at a line start\" 100% ink = 1 1 1 1 CMYK\n"
        "%%SeparationColor: \"Out of range\" 100% ink = 0 0 0 99999 CMYK\n"
        "%%SeparationColor: \"caf\xe9\" 100% ink = 32760 0 0 0 CMYK\n";
    const std::vector<SeparationColor> colors = ParseSeparationColors(err);
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0].name, "Warm Red");
    // Components are fractions of 32760: 2664 gives about 0.081, and 16380 in the next colour
    // gives exactly 0.5.
    EXPECT_DOUBLE_EQ(colors[0].cmyk[0], 2664 / 32760.0);
    EXPECT_DOUBLE_EQ(colors[0].cmyk[3], 360 / 32760.0);
    EXPECT_EQ(colors[1].name, "a\nb\"c\td");
    EXPECT_DOUBLE_EQ(colors[1].cmyk[1], 0.5);
    EXPECT_EQ(colors[2].name, "caf\xe9");
    EXPECT_DOUBLE_EQ(colors[2].cmyk[0], 1.0);
}

TEST(GhostscriptOutputTest, OneLineSaysWhyARunFailed) {
    struct Case {
        const char* out;
        const char* err;
        const char* line;
    };
    // When both streams hold an error, the one from standard output leads and the one from
    // standard error follows in parentheses, both without their "****" prefixes. A lone line on
    // standard error is kept whole, and output without any error gives an empty text.
    const Case cases[] = {
        {"Processing pages 1 through 1.\nPage 1\n   **** Error: Page drawing error occurred.\n"
         "               Could not draw this page at all, page will be missing in the output.\n",
         "GPL Ghostscript 10.00.0: **** Could not open the file /j/plate(LLL).tif .\n",
         "Page drawing error occurred. (Could not open the file /j/plate(LLL).tif .)"},
        {"", "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n",
         "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1"},
        // The spot equivalents and the repair summary are no cause.
        {"   **** Error: Couldn't initialise file.\n",
         "%%SeparationColor: \"X\" 100% ink = 0 0 0 0 CMYK\n\nThe following errors were encountered at least once "
         "while processing this file:\n\tno header detected\n\n   **** This file had errors that were repaired or ignored.\n",
         "Couldn't initialise file."},
        {"Page 1\n", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GhostscriptErrorLine(c.out, c.err), c.line) << c.out << c.err;
}

TEST(GhostscriptOutputTest, ARepairSummaryBecomesOneWarning) {
    // The tab-indented lines between the heading and the closing notice are the causes; they are
    // joined with "; " into one line.
    const std::string err =
        "\nThe following errors were encountered at least once while processing this file:\n"
        "\terror executing PDF token\n\tPDF file was repaired\n\n"
        "   **** This file had errors that were repaired or ignored.\n"
        "   **** Please notify the author of the software that produced this\n";
    EXPECT_EQ(RepairWarning("", err), "Ghostscript repaired the file: error executing PDF token; PDF file was repaired");
    // Spot colour lines alone are normal output and must not raise a warning.
    EXPECT_FALSE(RepairWarning("Page 1\n", "%%SeparationColor: \"X\" 100% ink = 0 0 0 0 CMYK\n"));
}

TEST(GhostscriptArgumentsTest, ThePdfIsReadThroughAPostScriptStringNeverAsAFileName) {
    // Parentheses and backslashes would end or alter a PostScript string, so each gets a
    // backslash. Bytes outside printable ASCII become three octal digits: 0xc3 is \303 and a line
    // break is \012. A percent sign starts no comment inside a string and stays as it is.
    EXPECT_EQ(PostScriptString("/a (b)\\c"), "/a \\(b\\)\\\\c");
    EXPECT_EQ(PostScriptString("\xc3\xa9\n%"), "\\303\\251\\012%");

    GhostscriptJob job;
    job.pdfPath = "/tmp/j/-x (1).pdf";
    job.processProfile = "/tmp/j/process.icc";
    job.plateDirectory = "/tmp/j/page-2";
    job.page = 2;
    job.resolution = 300;
    job.box = PdfPageBox::Trim;
    job.intent = 0;
    const std::vector<std::string> arguments = GhostscriptArguments(job);
    // Compares whole arguments, so a path that is merely part of a longer argument does not count
    // as found.
    const auto has = [&](const std::string& argument) {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    };
    // The page number appears as both first and last page, which limits the run to page 2. The
    // press profile is given as both the default CMYK and the output profile, so that CMYK values
    // are not converted. Under -dSAFER the PDF can be read only because its path is explicitly
    // permitted.
    for (const char* expected :
         {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT", "-sDEVICE=tiffsep", "-dMaxSpots=60", "-dPrinted",
          "-dPrintSpotCMYK", "-r300", "-dFirstPage=2", "-dLastPage=2", "-dUseTrimBox",
          "-sDefaultCMYKProfile=/tmp/j/process.icc", "-sOutputICCProfile=/tmp/j/process.icc", "-dRenderIntent=0",
          "-sOutputFile=/tmp/j/page-2/plate.tif", "--permit-file-read=/tmp/j/-x (1).pdf"})
        EXPECT_TRUE(has(expected)) << expected;
    EXPECT_FALSE(has("-q"));  // it would hide the repair summary
    // Guards the index below: with fewer than two arguments, size() - 2 would wrap around to a
    // huge number.
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(arguments[arguments.size() - 2], "-c");
    // The switch -c makes Ghostscript treat what follows as PostScript, so this program has to
    // come last. It opens the escaped path as a file and passes that to runpdf.
    EXPECT_EQ(arguments.back(), "(/tmp/j/-x \\(1\\).pdf) (r) file runpdf");
    EXPECT_FALSE(has(job.pdfPath));
}

TEST(GhostscriptRunTest, ReadsAPdfWhosePathLooksLikeOptionsAndCommands) {
    TempDir dir;
    // (Ghostscript refuses to read under a folder whose name starts with %pipe%; the tool's
    // own job directory never holds a %.)
    const std::string folder = dir.File("x%pipe%touch pwned (1) \\ \xc3\xa9");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    GhostscriptJob job = JobIn(dir, FindGhostscript(std::nullopt));
    // The file name looks like a switch and the folder name like a pipe command, so either would
    // show its effect if taken literally.
    job.pdfPath = folder + "/-dNOSAFER.pdf";
    job.resolution = 36;
    ASSERT_TRUE(tavprooftest::WriteTestPdf(
        job.pdfPath, tavprooftest::OneSpotPage(tavprooftest::SeparationSpace(
                         "Warm Red", "/DeviceCMYK", tavprooftest::Type2Function({0, 0.9, 0.8, 0})))));
    const GhostscriptOutcome outcome = RunGhostscript(job, "job.pdf");
    ASSERT_EQ(outcome.spots.size(), 1u);
    EXPECT_EQ(outcome.spots[0].name, "Warm Red");
    // The colour travels as whole steps of 1/32760, so 0.9 comes back well within this tolerance.
    EXPECT_NEAR(outcome.spots[0].cmyk[1], 0.9, 0.001);
    EXPECT_FALSE(outcome.repaired);
    EXPECT_TRUE(std::filesystem::is_regular_file(job.plateDirectory + "/plate(Warm Red).tif"));
    EXPECT_TRUE(std::filesystem::is_regular_file(job.plateDirectory + "/plate(Black).tif"));
    // A folder name run as a command would create "pwned" in the child's working directory, so
    // both the test directory and the test's own working directory are searched.
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(GhostscriptRunTest, DeviceCmykPassesThroughUnchangedWhateverThePressProfile) {
    // Two CMYK profiles: with the press profile only as the output profile, Ghostscript
    // would convert DeviceCMYK from its default CMYK profile to it.
    for (const char* profile : {"default_cmyk.icc", "ps_cmyk.icc"}) {
        // A new directory for each profile keeps plates of the first run from being read as
        // results of the second.
        TempDir dir;
        GhostscriptJob job = JobIn(dir, FindGhostscript(std::nullopt));
        job.processProfile = std::string("/usr/share/color/icc/ghostscript/") + profile;
        job.resolution = 18;
        tavprooftest::TestPdf pdf;
        // A filled square covering a page of 72 by 72 points, which is one inch; at 18 dots per
        // inch that makes an image 18 pixels wide.
        pdf.pages.push_back({"0.2 0.4 0.6 0.1 k 0 0 72 72 re f", "<< >>", 72, 72, ""});
        ASSERT_TRUE(tavprooftest::WriteTestPdf(job.pdfPath, pdf));
        const GhostscriptOutcome outcome = RunGhostscript(job, "job.pdf");
        EXPECT_TRUE(outcome.spots.empty());
        std::vector<SeparationArgument> plates;
        for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
            plates.push_back({ink, job.plateDirectory + "/plate(" + ink + ").tif"});
        const ChannelImage image = ReadSeparations(plates);
        ASSERT_EQ(image.Width(), 18u) << profile;
        // The last value is rounded down: 0.1 x 255 is 25.5 and arrives as 25.
        const uint8_t expected[4] = {51, 102, 153, 25};  // 0.2, 0.4, 0.6, 0.1 in 8 bits
        // Samples pixel (9, 9), in the middle of the square and away from its edges. Strides are
        // used because the channels need not be tightly packed.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(image.Channels()[i].origin[9 * image.Channels()[i].rowStride + 9 * image.Channels()[i].pixelStride],
                      expected[i])
                << profile << " ink " << i;
    }
}

TEST(GhostscriptRunTest, TheChildGetsACleanEnvironmentNoInputAndNoBlockedSignals) {
    TempDir dir;
    // What the tool's own process has: termination signals blocked, SIGPIPE ignored.
    sigset_t blocked, previous;
    // Blocked signals and ignored signals both survive fork and exec, so unless RunGhostscript
    // resets them the child would start with this state.
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const auto previousPipe = ::signal(SIGPIPE, SIG_IGN);
    ::setenv("GS_OPTIONS", "-dNOSAFER", 1);
    ::setenv("GS_LIB", "/tmp", 1);
    // grep reports its own status, which it inherits from the shell, while $$ names the shell
    // itself. The process group is the fifth blank-separated field of stat; this works because the
    // script's name, which stands in the second field, contains no blank.
    const std::string program = WriteScript(dir,
                                            "env > \"$TMPDIR/env.txt\"\n"
                                            "grep -E '^Sig(Blk|Ign)' /proc/self/status > \"$TMPDIR/signals.txt\"\n"
                                            "readlink /proc/$$/fd/0 > \"$TMPDIR/stdin.txt\"\n"
                                            "ls /proc/$$/fd/ > \"$TMPDIR/descriptors.txt\"\n"
                                            "cut -d' ' -f5 /proc/$$/stat > \"$TMPDIR/group.txt\"\n");
    const GhostscriptJob job = JobIn(dir, program);
    // A script that exits with 0 and prints no error counts as a success, even without plates. The
    // check is not fatal, so the signal state and the environment below are restored either way.
    EXPECT_EQ(FailureOf(job), "");
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::signal(SIGPIPE, previousPipe);
    ::unsetenv("GS_OPTIONS");
    ::unsetenv("GS_LIB");
    const std::string environment = ReadAll(dir.File("env.txt"));
    EXPECT_EQ(environment.find("GS_OPTIONS"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("GS_LIB"), std::string::npos) << environment;
    EXPECT_NE(environment.find("TMPDIR=" + job.temporaryDirectory + "\n"), std::string::npos) << environment;
    EXPECT_NE(environment.find("PATH=/usr/bin:/bin\n"), std::string::npos) << environment;
    EXPECT_EQ(ReadAll(dir.File("stdin.txt")), "/dev/null\n");
    // Standard input, output and error, and the descriptor the shell reads the script from.
    const std::string descriptors = ReadAll(dir.File("descriptors.txt"));
    // ls writes one descriptor per line, so a descriptor leaked from this process would push the
    // count up.
    EXPECT_LE(std::count(descriptors.begin(), descriptors.end(), '\n'), 5) << descriptors;
    const std::string signals = ReadAll(dir.File("signals.txt"));
    EXPECT_NE(signals.find("SigBlk:\t0000000000000000"), std::string::npos) << signals;
    // The label with its tab is 8 characters long; the 16 hexadecimal digits of the mask start
    // right after it.
    const size_t ignoredAt = signals.find("SigIgn:\t");
    ASSERT_NE(ignoredAt, std::string::npos) << signals;
    const unsigned long long ignored = std::stoull(signals.substr(ignoredAt + 8, 16), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE, number 13, is 0x1000. Only these four are
    // tested, so other ignored signals do not fail the test.
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        EXPECT_EQ(ignored & (1ull << (signal - 1)), 0u) << "signal " << signal << " ignored: " << signals;
    // Its own process group, so that a kill reaches everything it started.
    const std::string group = ReadAll(dir.File("group.txt"));
    EXPECT_NE(std::stoi(group), int(::getpgrp())) << group;
}

TEST(GhostscriptRunTest, FailuresAreOneLineNamingTheFileAndThePage) {
    struct Case {
        const char* name;
        const char* script;
        const char* expected;  // a part of the message
    };
    // An exit code of 0 is not enough for success: an error line in the output also fails the run.
    // The last two scripts kill their own shell, and the message then gives the signal number
    // where an exit code would stand.
    const Case cases[] = {
        {"exit code", "echo 'GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1' >&2\nexit 1",
         "job.pdf: page 1: Ghostscript failed (exit 1): GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1"},
        {"error though exit 0",
         "echo '   **** Error: Page drawing error occurred.'\n"
         "echo 'GPL Ghostscript 10.00.0: **** Could not open the file x.tif .' >&2\nexit 0",
         "job.pdf: page 1: Ghostscript: Page drawing error occurred. (Could not open the file x.tif .)"},
        {"crash", "kill -SEGV $$", "job.pdf: page 1: Ghostscript was killed by signal 11"},
        {"killed", "kill -KILL $$", "job.pdf: page 1: Ghostscript was killed by signal 9"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string message = FailureOf(JobIn(dir, WriteScript(dir, c.script)));
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        // A line break here would mean that raw Ghostscript output leaked into the message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": " << message;
    }
}

TEST(GhostscriptRunTest, ATimeoutKillsTheWholeProcessGroup) {
    TempDir dir;
    // The grandchild holds the output pipes open: only killing the group ends the run.
    GhostscriptJob job = JobIn(dir, WriteScript(dir, "sleep 60 &\necho $! > \"$TMPDIR/sleeper.pid\"\nwait"));
    // Appears in the message as seconds, 0.3. It also has to leave the script enough time to write
    // sleeper.pid, which is read below.
    job.timeout = std::chrono::milliseconds(300);
    const std::string message = FailureOf(job);
    EXPECT_NE(message.find("job.pdf: page 1: Ghostscript took longer than 0.3 s and was stopped (see --timeout)"),
              std::string::npos)
        << message;
    const pid_t sleeper = pid_t(std::stoi(ReadAll(dir.File("sleeper.pid"))));
    // SIGKILL was sent to its group; it is gone, or a zombie, once the kernel delivered it.
    std::string status;
    // Waits at most 200 times 10 ms, about two seconds. An empty status means that the process has
    // been collected; state Z means that it is dead and waiting for its parent to do so.
    for (int wait = 0; wait < 200; ++wait) {
        status = ReadAll("/proc/" + std::to_string(sleeper) + "/status");
        if (status.empty() || status.find("State:\tZ") != std::string::npos) break;
        ::usleep(10000);
    }
    EXPECT_TRUE(status.empty() || status.find("State:\tZ") != std::string::npos) << status;
}

TEST(GhostscriptRunTest, ACancelledRunStopsAtOnce) {
    TempDir dir;
    GhostscriptJob job = JobIn(dir, WriteScript(dir, "sleep 60"));
    // The flag is set before the run starts, so the test does not depend on timing. The job holds
    // only a pointer, so the flag must outlive the run.
    std::atomic<bool> cancelled{true};
    job.cancelled = &cancelled;
    EXPECT_THROW(RunGhostscript(job, "job.pdf"), GhostscriptCancelled);
}

TEST(GhostscriptRunTest, AMissingProgramIsNamed) {
    TempDir dir;
    // A path given explicitly is reported by that path, while a search through PATH, tried below,
    // reports the bare name gs.
    try {
        FindGhostscript(dir.File("no-gs"));
        ADD_FAILURE() << "no error";
    } catch (const ToolError& error) {
        EXPECT_NE(std::string(error.what()).find(dir.File("no-gs") + ": Ghostscript cannot be run"), std::string::npos)
            << error.what();
    }
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.File("").c_str(), 1);
    // Kept for later so that PATH is restored before the check. If nothing is thrown it stays
    // empty and the check fails.
    std::string message;
    try {
        FindGhostscript(std::nullopt);
    } catch (const ToolError& error) {
        message = error.what();
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(message.find("gs: Ghostscript is not installed"), std::string::npos) << message;
}

TEST(PlateFileTest, NamesDecodeToTheInksBytes) {
    struct Case {
        const char* file;
        std::optional<std::string> name;
    };
    // The name is what stands between the outer parentheses, with each %XX turned back into one
    // byte: %2F is "/" and %25 is "%". Raw bytes and inner parentheses pass through. A cut or
    // non-hexadecimal escape, a missing name or another prefix gives no result.
    const Case cases[] = {
        {"plate(Warm Red).tif", "Warm Red"},
        {"plate(a%2Fb%25c%3Ad %C3%A9).tif", "a/b%c:d \xc3\xa9"},
        {"plate(x%5Cy%7F).tif", "x\\y\x7f"},
        {"plate(caf%E9).tif", "caf\xe9"},
        {"plate(a\nb\"c\td).tif", "a\nb\"c\td"},
        {"plate((nested)).tif", "(nested)"},
        {"plate.tif", std::nullopt},
        {"plate(bad%4).tif", std::nullopt},
        {"plate(bad%zz).tif", std::nullopt},
        {"other(Cyan).tif", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodePlateFileName(c.file, "plate"), c.name) << c.file;
}

TEST(PlateFileTest, SpotsNamedLikeProcessInksCarryTheirIndex) {
    // A spot spelled like a full process ink name, in any case, gets its index appended, so
    // "yellow" with index 1 becomes yellow1 and cannot clash with the process plate. The short "K"
    // and "Cyan " with its trailing blank are not such names, and their index is dropped.
    EXPECT_EQ(SpotPlateFileName("yellow", 1), "plate(yellow1).tif");
    EXPECT_EQ(SpotPlateFileName("BLACK", 4), "plate(BLACK4).tif");
    EXPECT_EQ(SpotPlateFileName("K", 3), "plate(K).tif");
    EXPECT_EQ(SpotPlateFileName("Cyan ", 0), "plate(Cyan ).tif");
    EXPECT_EQ(SpotPlateFileName("Red, warm", 2), "plate(Red, warm).tif");
    // Encoding and then decoding returns the name, except that an appended index stays: "yellow"
    // comes back as "yellow0".
    for (const std::string name : {"Warm Red", "a/b%c:d \xc3\xa9", "caf\xe9", "yellow"})
        EXPECT_EQ(DecodePlateFileName(SpotPlateFileName(name, 0), "plate").value_or("") ==
                      name + (name == "yellow" ? "0" : ""),
                  true)
            << name;
}

}  // namespace
}  // namespace tavproof
